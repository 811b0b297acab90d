import { dismissPanel } from '../bridge/HostBridge'
import { useTitleBarDrag } from './useTitleBarDrag'

interface TitleBarProps {
  hollow: 'true' | 'false' | undefined
  pickerOpen: boolean
  onTogglePicker: () => void
}

export function TitleBar({ hollow, pickerOpen, onTogglePicker }: TitleBarProps) {
  const drag = useTitleBarDrag()
  return (
    <header className="titlebar" {...drag}>
      <span className="dot" data-hollow={hollow} />
      <span className="wordmark">LUMATRELLIS</span>
      <button
        type="button"
        className="tb-btn"
        aria-label="Spiel auswählen"
        data-on={pickerOpen ? 'true' : 'false'}
        onClick={onTogglePicker}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M0.8 5.2L6 1l5.2 4.2M2.2 4.6V11h7.6V4.6" />
        </svg>
      </button>
      <button
        type="button"
        className="tb-btn"
        aria-label="Fenster schließen"
        onClick={() => {
          dismissPanel().catch((error: unknown) =>
            console.warn('lumatrellis: Schließen fehlgeschlagen', error),
          )
        }}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M0 0 L12 12 M12 0 L0 12" />
        </svg>
      </button>
    </header>
  )
}
