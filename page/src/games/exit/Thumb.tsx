// The picker's picture of a stored Ausfahrt puzzle: the board without input, or the empty board.

import type { CSSProperties } from 'react'
import type { ThumbProps } from '../types'
import { ExitBoard } from './ExitBoard'
import { acceptsExit, readState } from './stored'

export function Thumb({ state, size }: ThumbProps) {
  const raetsel = acceptsExit(state) ? readState(state) : null
  const style: CSSProperties = { width: `${size}px`, height: `${size}px` }
  return (
    <div className="board thumb" style={style}>
      <ExitBoard raetsel={raetsel} size={size} geschoben={null} still />
    </div>
  )
}
