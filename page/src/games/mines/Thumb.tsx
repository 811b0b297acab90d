// The picker's picture of a stored Minen field: the field without input, or 64 closed cells.

import type { CSSProperties } from 'react'
import type { ThumbProps } from '../types'
import { freshField } from './field'
import { MinesBoard } from './MinesBoard'
import { acceptsMines } from './stored'

export function Thumb({ state, size }: ThumbProps) {
  const feld = acceptsMines(state) ? state : freshField()
  const style: CSSProperties = { width: `${size}px`, height: `${size}px` }
  return (
    <div className="board thumb" style={style}>
      <MinesBoard feld={feld} size={size} still />
    </div>
  )
}
