// The engine of Ausfahrt: the board model and the player's moves, the solver and the puzzle
// generator. Pure functions over plain records; chance comes from the random source passed in.

export {
  EXIT_ROW,
  HISTORY_LIMIT,
  SIDE,
  barAt,
  isSolved,
  moveBar,
  moveRange,
  startState,
  undoMove,
  type Bar,
  type ExitState,
  type MoveRange,
  type Puzzle,
  type RandomSource,
} from './model'
export { solvePuzzle, type SolveResult } from './solver'
export {
  budgetedMinimum,
  fallbackPuzzle,
  generateCandidate,
  newPuzzle,
  randomIndex,
  shuffle,
  type SolveBudget,
} from './generator'
