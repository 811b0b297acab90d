// Schach: the board, the setup bar, the end overlay and the status texts; the player's moves and
// the computer's answers (from the worker or, without one, from the same search on the page) run
// in the flow beside it.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useGameState } from '../../hooks/useGameState'
import { useStatusReport } from '../../hooks/useStatusReport'
import { useWorker } from '../../hooks/useWorker'
import type { GameProps } from '../types'
import { Board } from './Board'
import { ChessFlow } from './flow'
import { chooseMove } from './opponent/ChessOpponent'
import type { ChessAnswer, ChessQuestion } from './opponent/question'
import type { Level } from './opponent/values'
import { LEVELS, acceptsChess, freshChess, lastOf, levelOf, mineOf, type ChessState, type Side } from './stored'
import { chessStatus, resultOf, showsSetup, summarizeChess } from './texts'

export { Thumb } from './Thumb'

const freshGame = () => freshChess()
// The opponent's module worker, a file of its own among the page's assets.
const createWorker = () => new Worker(new URL('./engine.worker.ts', import.meta.url), { type: 'module' })

export default function ChessGame({ field, lastAction, openedAt, onStatus }: GameProps) {
  const [picked, setPicked] = useState<string | null>(null)
  const [thinking, setThinking] = useState(false)
  const flowRef = useRef<ChessFlow | null>(null)

  // Every state taken over from outside, and every restart, rebuilds the rules from its position.
  // useGameState adopts only after the mount, when the flow below exists.
  const adopt = useCallback((next: ChessState) => {
    flowRef.current?.adopt(next)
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

  // The flow lives as long as the mount, as do the callbacks it is given.
  flowRef.current ??= new ChessFlow({
    current: () => current.current,
    show,
    play,
    restart,
    ask,
    searchHere: (rules, level) => chooseMove(rules, { level }),
    setThinking,
  })
  const flow = flowRef.current

  useEffect(() => {
    flow.mount()
    return () => flow.unmount()
  }, [flow])

  useEffect(() => flow.stateChanged(), [flow, state])

  useEffect(() => setPicked(null), [openedAt])

  const rules = flow.rules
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
    if (!flow.move(from, to)) return false
    setPicked(null)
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
