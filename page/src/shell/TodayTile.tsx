import type { WindowState } from '../bridge/types'
import { turnLength } from './turnLength'

export function TodayTile({ state }: { state: WindowState }) {
  return (
    <div className="ptile ptile-heute">
      <div className="heute-titel">HEUTE</div>
      <div className="heute-zahl">{state.turnsToday}.</div>
      <div className="heute-wort">Turn</div>
      <div className="heute-zeile">{state.openedToday}× aufgegangen</div>
      <div className="heute-zeile">
        {turnLength(state.longestTurnSec)} · {turnLength(state.shortestTurnSec)}
      </div>
    </div>
  )
}
