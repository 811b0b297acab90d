import { useEffect, useRef, useState } from 'react'
import { loadAllGames } from '../bridge/HostBridge'
import type { WindowState } from '../bridge/types'
import { fitText, fitsWidth, useFitTexts } from './fitText'
import { GameRegistry } from './gameRegistry'
import { fillerCount, thumbnailSize } from './pickerLayout'
import { TodayTile } from './TodayTile'

interface GamePickerProps {
  field: number
  aktiv: string
  state: WindowState
  onPick: (id: string) => void
}

// The stored summary under a tile, "neu" when there is none to show.
export function tileSummary(stored: unknown): string {
  const summary = (stored as { summary?: unknown } | null | undefined)?.summary
  return typeof summary === 'string' && summary !== '' ? summary : 'neu'
}

// A summary wraps under its tile's name and steps down until the thumbnail above keeps its room;
// a line of the today tile steps down until it fits the tile's width.
const SUMMARY_STEPS = 3
const TODAY_STEPS = 2

function summaryFits(summary: HTMLElement): boolean {
  const thumb = summary.parentElement?.firstElementChild
  const name = summary.previousElementSibling
  if (!fitsWidth(summary) || !thumb || !name) return fitsWidth(summary)
  return thumb.getBoundingClientRect().bottom <= name.getBoundingClientRect().top + 0.5
}

function fitTiles(picker: HTMLElement): void {
  for (const summary of picker.querySelectorAll<HTMLElement>('.pstand')) fitText(summary, SUMMARY_STEPS, summaryFits)
  for (const line of picker.querySelectorAll<HTMLElement>('.heute-zeile')) fitText(line, TODAY_STEPS, fitsWidth)
}

export function GamePicker({ field, aktiv, state, onPick }: GamePickerProps) {
  const games = GameRegistry
  const [all, setAll] = useState<Record<string, unknown> | null>(null)
  const picker = useRef<HTMLDivElement>(null)
  useFitTexts(picker, fitTiles)

  useEffect(() => {
    let mounted = true
    loadAllGames().then((answer) => {
      if (mounted) setAll(answer)
    })
    return () => {
      mounted = false
    }
  }, [])

  // The filled grid is a new element rather than the empty one with tiles added: WebKitGTK,
  // drawing without compositing, left part of the first tile undrawn when the tiles were added
  // to the grid it had already drawn.
  if (all === null) return <div key="leer" className="picker" ref={picker} />

  const tiles = games.length + 1
  const size = thumbnailSize(tiles + fillerCount(tiles), field)
  return (
    <div key="voll" className="picker" ref={picker}>
      {games.map((game) => {
        const stored = Object.hasOwn(all, game.id) ? all[game.id] : null
        return (
          <button
            key={game.id}
            type="button"
            className="ptile"
            title={game.short}
            data-cur={game.id === aktiv ? 'true' : undefined}
            onClick={() => onPick(game.id)}
          >
            <game.Thumb state={stored ?? null} size={size} />
            <span className="pname">{game.name}</span>
            <span className="pstand">{tileSummary(stored)}</span>
          </button>
        )
      })}
      <TodayTile state={state} />
      {Array.from({ length: fillerCount(tiles) }, (_, i) => (
        <div key={`leer-${i}`} className="ptile ptile-leer" />
      ))}
    </div>
  )
}
