import { useRef } from 'react'
import { fitText, fitsBox, fitsWidth, useFitTexts } from './fitText'

interface StatusBarProps {
  hollow: 'true' | 'false' | undefined
  top: string
  bottom: string
  right: string
  rightTitle: string
}

// The right text stands at the end of the upper line, so that the lower line, the game's, has
// the bar's whole width: at the panel's smallest size the longest lines take two lines at their
// own size, and no line ever takes a third. The upper line stays one line and steps down beside
// the right text, which keeps its size; the lower line steps down only where a font wider than
// the page's own would not fit two lines (fitText.ts).
const TOP_STEPS = 3
const BOTTOM_STEPS = 3

function fitStatus(bar: HTMLElement): void {
  const top = bar.querySelector<HTMLElement>('.status-top')
  const bottom = bar.querySelector<HTMLElement>('.status-bottom')
  if (top) fitText(top, TOP_STEPS, fitsWidth)
  if (bottom) fitText(bottom, BOTTOM_STEPS, fitsBox)
}

export function StatusBar({ hollow, top, bottom, right, rightTitle }: StatusBarProps) {
  const bar = useRef<HTMLElement>(null)
  useFitTexts(bar, fitStatus)
  return (
    <footer className="statusbar" ref={bar}>
      <span className="dot" data-hollow={hollow} />
      <div className="status-lines">
        <div className="status-head">
          <div className="status-top">{top}</div>
          <div className="status-right" title={rightTitle}>
            {right}
          </div>
        </div>
        <div className="status-bottom">{bottom}</div>
      </div>
    </footer>
  )
}
