// The picker's picture of a stored chess game: the position without input, the player's colour
// at the bottom; the starting position with white at the bottom when the state is not usable.

import type { CSSProperties } from 'react'
import type { ThumbProps } from '../types'
import { Board } from './Board'
import { acceptsChess, freshChess, lastOf, mineOf, rulesFor } from './stored'

export function Thumb({ state, size }: ThumbProps) {
  const usable = acceptsChess(state)
  const rules = rulesFor(usable ? state.fen : freshChess().fen).rules
  const bottom = usable ? mineOf(state) : 'w'
  const style: CSSProperties = { width: `${size}px`, height: `${size}px` }
  return (
    <div className="board thumb" style={style}>
      <Board
        chess={rules}
        size={size}
        unten={bottom}
        meine={bottom}
        picked={null}
        last={usable ? lastOf(state) : undefined}
        wartend={false}
        still
      />
    </div>
  )
}
