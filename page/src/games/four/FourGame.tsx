// The game Vier gewinnt: press a column, see where the disc lands, release to drop it; the
// computer answers from its worker (or on the main thread without one). The player's disc and
// the computer's answer are stored together as one counted action.

import { useEffect, useRef, useState } from 'react'
import { useGameState } from '../../hooks/useGameState'
import { useStatusReport } from '../../hooks/useStatusReport'
import { useWorker } from '../../hooks/useWorker'
import type { BoardInput, BoardPoint } from '../../input/boardPointer'
import type { GameProps } from '../types'
import { FourBoard } from './FourBoard'
import { FourFlow } from './flow'
import { columnAt } from './geometry'
import { answerFour, type FourQuestion } from './question'
import { DEFAULT_LEVEL, LEVELS, PLAYER, boardEmpty, levelOf, newFour, type FourState } from './rules'
import { acceptsFour } from './stored'
import { statusFour, summarizeFour } from './texts'

export { Thumb } from './Thumb'

const freshFour = () => newFour(PLAYER, DEFAULT_LEVEL)
// The opponent's module worker, a file of its own among the page's assets.
const createWorker = () => new Worker(new URL('./opponent.worker.ts', import.meta.url), { type: 'module' })

export default function FourGame({ field, lastAction, onStatus }: GameProps) {
  const { state, current, show, play, restart } = useGameState<FourState>({
    id: 'vier',
    fresh: freshFour,
    accepts: acceptsFour,
    summarize: summarizeFour,
  })
  const { ask, ready } = useWorker<FourQuestion, number>(createWorker)
  const [pressed, setPressed] = useState<number | null>(null)
  const [thinking, setThinking] = useState(false)

  // The flow lives as long as the mount, as do the callbacks it is given.
  const flowRef = useRef<FourFlow | null>(null)
  flowRef.current ??= new FourFlow({
    current: () => current.current,
    show,
    play,
    restart,
    ask,
    searchHere: (frage) => answerFour(frage, Math.random),
    setPressed,
    setThinking,
  })
  const flow = flowRef.current

  useEffect(() => {
    flow.mount()
    return () => flow.unmount()
  }, [flow])

  useEffect(() => flow.stateChanged(state), [flow, state])

  useStatusReport(onStatus, state === null ? null : statusFour(state, levelOf(state), thinking, lastAction, ready))

  const columnUnder = (at: BoardPoint) => columnAt(at.rect, at.x)
  const input: BoardInput = {
    press: (at) => flow.press(columnUnder(at)),
    move: (at) => flow.move(columnUnder(at)),
    release: (at) => flow.release(columnUnder(at)),
  }

  return (
    <div className="board board-four">
      {/* Until the first state is known the board stays an empty container. */}
      {state !== null && (
        <FourBoard
          brett={state}
          size={field}
          gedrueckt={pressed}
          still={false}
          input={input}
        />
      )}
      {state !== null && boardEmpty(state.felder) && (
        <div className="setup">
          <span className="setup-lbl">Gegner</span>
          {LEVELS.map((level) => (
            <button
              key={level}
              type="button"
              data-on={level === levelOf(state) ? 'true' : 'false'}
              onClick={() => restart(newFour(PLAYER, level))}
            >
              {level}
            </button>
          ))}
        </div>
      )}
    </div>
  )
}
