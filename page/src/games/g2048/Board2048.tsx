// The pieces both the game and its thumbnail draw: the 16 empty cells and the tiles.

import type { CSSProperties } from 'react'
import type { Layout2048 } from './layout'
import { tileColourKey } from './layout'
import type { Tile2048 } from './rules'

const CELLS = Array.from({ length: 16 }, (_, index) => ({ row: Math.floor(index / 4), col: index % 4 }))

const px = (value: number) => `${value}px`

export function EmptyCells({ layout }: { layout: Layout2048 }) {
  const size = px(layout.cell)
  return CELLS.map(({ row, col }) => (
    <div
      key={`${row}-${col}`}
      className="cell"
      style={
        {
          width: size,
          height: size,
          '--x': px(layout.edges[col]!),
          '--y': px(layout.edges[row]!),
        } as CSSProperties
      }
    />
  ))
}

interface TileProps {
  tile: Tile2048
  layout: Layout2048
  fontSize: number
}

export function TileView({ tile, layout, fontSize }: TileProps) {
  const from = tile.from ?? tile
  const style = {
    width: px(layout.cell),
    height: px(layout.cell),
    fontSize: px(fontSize),
    '--x': px(layout.edges[tile.col]!),
    '--y': px(layout.edges[tile.row]!),
    '--from-x': px(layout.edges[from.col]!),
    '--from-y': px(layout.edges[from.row]!),
  } as CSSProperties
  return (
    <div
      className="tile"
      style={style}
      data-value={tileColourKey(tile.value)}
      data-fresh={tile.fresh ? 'true' : undefined}
      data-merged={tile.merged ? 'true' : undefined}
    >
      {tile.value}
    </div>
  )
}

/**
 * The tiles in the order of their ids. Ids only grow, so this order never moves an element that
 * is already on the board: re-inserting one would cut its glide short.
 */
export function byId(tiles: readonly Tile2048[]): Tile2048[] {
  return [...tiles].sort((a, b) => a.id - b.id)
}
