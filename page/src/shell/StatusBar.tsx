import { useRef } from 'react'
import { fitText, fitsBox, fitsWidth, useFitTexts } from './fitText'

interface StatusBarProps {
  hollow: 'true' | 'false' | undefined
  top: string
  bottom: string
  right: string
  rightTitle: string
}

// The upper line stays one line and steps down; the lower line wraps to a second line and then
// steps down (to three small lines) until it fits under the upper one. The right text keeps its
// size and its width.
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
        <div className="status-top">{top}</div>
        <div className="status-bottom">{bottom}</div>
      </div>
      <div className="status-right" title={rightTitle}>
        {right}
      </div>
    </footer>
  )
}
