// The game Vier gewinnt: press a column, see where the disc lands, release to drop it; the
// computer answers from its worker (or on the main thread without one). The player's disc and
// the computer's answer are stored together as one counted action.

import { useEffect, useRef, useState, type PointerEvent } from 'react'
import { useGameState } from '../../hooks/useGameState'
import { useWorker } from '../../hooks/useWorker'
import { capturePointer, isPrimaryPress, releasePointer } from '../../input/pointer'
import { OPPONENT_WORKERS } from '../../workers/opponents'
import type { GameProps } from '../types'
import { FourBoard } from './FourBoard'
import { FourFlow } from './flow'
import { columnAt } from './geometry'
import { answerFour, type FourQuestion } from './question'
import { DEFAULT_LEVEL, LEVELS, PLAYER, boardEmpty, levelOf, newFour, type FourState } from './rules'
import { acceptsFour, statusFour, summarizeFour } from './texts'

export { Thumb } from './Thumb'

const freshFour = () => newFour(PLAYER, DEFAULT_LEVEL)
const createWorker = () => OPPONENT_WORKERS.vier!()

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

  // The flow lives as long as the mount; it reaches the latest callbacks here.
  const latest = useRef({ show, play, restart, ask, onStatus })
  latest.current = { show, play, restart, ask, onStatus }
  const flowRef = useRef<FourFlow | null>(null)
  flowRef.current ??= new FourFlow({
    current: () => current.current,
    show: (s) => latest.current.show(s),
    play: (s) => latest.current.play(s),
    restart: (s) => latest.current.restart(s),
    ask: (frage) => latest.current.ask(frage),
    searchHere: (frage) => answerFour(frage, Math.random),
    setPressed,
    setThinking,
  })
  const flow = flowRef.current
  const wurzel = useRef<SVGSVGElement>(null)

  useEffect(() => {
    flow.mount()
    return () => flow.unmount()
  }, [flow])

  useEffect(() => flow.stateChanged(state), [flow, state])

  useEffect(() => {
    if (state === null) return
    const { line, right } = statusFour(state, levelOf(state), thinking, lastAction, ready)
    latest.current.onStatus(line, right)
  }, [state, thinking, lastAction, ready])

  const columnUnder = (x: number): number | null => {
    const drawing = wurzel.current
    return drawing === null ? null : columnAt(drawing.getBoundingClientRect(), x)
  }
  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    if (!isPrimaryPress(event)) return
    if (flow.press(columnUnder(event.clientX))) capturePointer(event)
  }
  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => flow.move(columnUnder(event.clientX))
  const onPointerUp = (event: PointerEvent<SVGSVGElement>) => {
    releasePointer(event)
    flow.release(columnUnder(event.clientX))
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
          wurzel={wurzel}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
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
