// The picker's picture of a stored Vier gewinnt game: the board without input, or an empty board.

import type { CSSProperties } from 'react'
import type { ThumbProps } from '../types'
import { FourBoard } from './FourBoard'
import { PLAYER, newFour } from './rules'
import { acceptsFour } from './stored'

export function Thumb({ state, size }: ThumbProps) {
  const brett = acceptsFour(state) ? state : newFour(PLAYER, 'mittel')
  const style: CSSProperties = { width: `${size}px`, height: `${size}px` }
  return (
    <div className="board thumb" style={style}>
      <FourBoard brett={brett} size={size} gedrueckt={null} still />
    </div>
  )
}
