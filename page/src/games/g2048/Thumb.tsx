// The picker's picture of a stored 2048 game: the board without animation or input.

import type { CSSProperties } from 'react'
import type { ThumbProps } from '../types'
import { EmptyCells, TileView, byId } from './Board2048'
import { boardLayout2048 } from './layout'
import { accepts2048 } from './stored'

export function Thumb({ state, size }: ThumbProps) {
  const layout = boardLayout2048(size)
  const tiles = accepts2048(state) ? byId(state.tiles) : []
  const style: CSSProperties = { width: `${size}px`, height: `${size}px` }
  return (
    <div className="board board-2048 thumb" style={style}>
      <EmptyCells layout={layout} />
      {tiles.map((tile) => (
        <TileView
          key={tile.id}
          tile={{ id: tile.id, value: tile.value, row: tile.row, col: tile.col }}
          layout={layout}
          fontSize={layout.cell * 0.4}
        />
      ))}
    </div>
  )
}
