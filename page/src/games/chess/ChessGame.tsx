// Schach: the player's moves on the board, the computer's answers from the worker (or, without
// one, from the same search on the page), the setup bar, the end overlay and the status texts.
import { useCallback, useEffect, useRef, useState } from 'react'
import type { Chess } from 'chess.js'
import { useGameState } from '../../hooks/useGameState'
import { useStatusReport } from '../../hooks/useStatusReport'
import { useWorker } from '../../hooks/useWorker'
import type { GameProps } from '../types'
import { Board } from './Board'
import { chooseMove } from './opponent/ChessOpponent'
import type { ChessAnswer, ChessQuestion } from './opponent/question'
import type { Level } from './opponent/values'
import {
  LEVELS,
  acceptsChess,
  chessStatus,
  freshChess,
  lastOf,
  levelOf,
  mineOf,
  resultOf,
  rulesFor,
  showsSetup,
  stateAfterMove,
  summarizeChess,
  type ChessState,
  type Side,
} from './state'

export { Thumb } from './Thumb'

/** The opponent's move is applied no earlier than this long after the question. */
export const OPPONENT_PACE_MS = 350

const freshGame = () => freshChess()
// The opponent's module worker, a file of its own among the page's assets.
const createWorker = () => new Worker(new URL('./engine.worker.ts', import.meta.url), { type: 'module' })
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export default function ChessGame({ field, lastAction, openedAt, onStatus }: GameProps) {
  const rulesRef = useRef<Chess>(rulesFor(freshChess().fen).rules)
  const [picked, setPicked] = useState<string | null>(null)
  const [thinking, setThinking] = useState(false)
  const pending = useRef(false)
  const playerMoved = useRef(false)
  const mounted = useRef(true)

  // Every state taken over from outside, and every restart, rebuilds the rules from its position.
  const adopt = useCallback((next: ChessState) => {
    rulesRef.current = rulesFor(next.fen).rules
    setPicked(null)
  }, [])
  const { state, current, show, play, restart } = useGameState<ChessState>({
    id: 'chess',
    fresh: freshGame,
    accepts: acceptsChess,
    summarize: summarizeChess,
    adopt,
  })
  const { ask, ready } = useWorker<ChessQuestion, ChessAnswer>(createWorker)

  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
    }
  }, [])

  // The computer's turn, checked after every change of the state.
  const considerOpponent = useCallback(async () => {
    const asked = current.current
    const rules = rulesRef.current
    if (asked === null || pending.current || resultOf(rules, asked) !== null || rules.turn() === mineOf(asked)) return
    pending.current = true
    setThinking(true)
    const countsAsAction = playerMoved.current
    playerMoved.current = false
    const level = levelOf(asked)
    const [answer] = await Promise.all([ask({ fen: rules.fen(), level }), sleep(OPPONENT_PACE_MS)])
    let made = null
    if (mounted.current) {
      try {
        const choice = answer ?? chooseMove(rules, { level })
        made = choice ? rules.move(choice) : null
      } catch {
        made = null
      }
    }
    pending.current = false
    if (!mounted.current) return
    setThinking(false)
    // A new game or a state from another panel arrived meanwhile: this answer belongs to a
    // position that is no longer shown, so it is dropped and the shown one is considered.
    if (current.current !== asked || rulesRef.current !== rules) {
      void considerOpponent()
      return
    }
    const next = stateAfterMove(rules, made ? { from: made.from, to: made.to } : lastOf(asked), mineOf(asked), level)
    if (countsAsAction) play(next)
    else restart(next)
  }, [current, ask, play, restart])

  useEffect(() => {
    void considerOpponent()
  }, [state, considerOpponent])

  useEffect(() => setPicked(null), [openedAt])

  const rules = rulesRef.current
  const result = state === null ? null : resultOf(rules, state)

  useStatusReport(
    onStatus,
    state === null
      ? null
      : chessStatus({
          result,
          thinking,
          lastAction,
          inCheck: rules.inCheck(),
          moveNumber: rules.moveNumber(),
          workerReady: ready,
        }),
  )

  const onMove = (from: string, to: string): boolean => {
    const now = current.current
    const game = rulesRef.current
    if (now === null || pending.current || resultOf(game, now) !== null || game.turn() !== mineOf(now)) return false
    let made
    try {
      made = game.move({ from, to, promotion: 'q' })
    } catch {
      return false
    }
    setPicked(null)
    const next = stateAfterMove(game, { from: made.from, to: made.to }, mineOf(now), levelOf(now))
    if (game.isGameOver()) play(next)
    else {
      playerMoved.current = true
      show(next)
    }
    return true
  }

  const newGame = (mine: Side, level: Level) => restart(freshChess(mine, level))

  if (state === null) return <div className="board" />
  const mine = mineOf(state)
  const level = levelOf(state)
  return (
    <div className="board board-chess" data-unten={mine}>
      <Board
        chess={rules}
        size={field}
        unten={mine}
        meine={mine}
        picked={picked}
        last={lastOf(state)}
        wartend={thinking}
        still={result !== null}
        onPick={setPicked}
        onMove={onMove}
      />
      {result === null && showsSetup(rules, mine) && (
        <div className="setup">
          <span className="setup-lbl">Du</span>
          <button data-on={mine === 'w'} onClick={() => newGame('w', level)}>
            Weiß
          </button>
          <button data-on={mine === 'b'} onClick={() => newGame('b', level)}>
            Schwarz
          </button>
          <span className="setup-lbl">Gegner</span>
          {LEVELS.map((name) => (
            <button key={name} data-on={level === name} onClick={() => newGame(mine, name)}>
              {name}
            </button>
          ))}
        </div>
      )}
      {result !== null && (
        <div className="over" onClick={() => newGame(mine, level)}>
          <div className="over-title">{result}</div>
          <div className="over-hint">Klick für eine neue Partie</div>
        </div>
      )}
    </div>
  )
}
