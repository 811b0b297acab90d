import { useEffect, useRef, useState, type CSSProperties } from 'react'
import { announceDrawn, previewPickerOpen, switchGame } from '../bridge/HostBridge'
import { DEMO_WINDOW_STATE } from '../bridge/demo'
import { useWindowState } from '../hooks/useWindowState'
import { findGame } from './buildRegistry'
import { fieldSide } from './fieldSize'
import { GameRegistry } from './gameRegistry'
import { GamePicker } from './GamePicker'
import { hollowAttribute, reasonLabel } from './reasons'
import { StatusBar } from './StatusBar'
import { TitleBar } from './TitleBar'
import { useStatusLine } from './useStatusLine'
import { WelcomeOverlay } from './WelcomeOverlay'

function useFieldSide(): number {
  const measure = () => fieldSide(window.innerWidth, window.innerHeight)
  const [side, setSide] = useState(measure)
  useEffect(() => {
    const onResize = () => setSide(measure())
    window.addEventListener('resize', onResize)
    return () => window.removeEventListener('resize', onResize)
  }, [])
  return side
}

export function PanelApp() {
  const field = useFieldSide()
  const windowState = useWindowState()
  const [status, onStatus] = useStatusLine()
  const [pickerOpen, setPickerOpen] = useState(previewPickerOpen)
  const lastOpenedAt = useRef<number | null>(null)

  // The host sends a new opening time when it shows the panel again: the panel then reopens
  // with its game, not with the picker. The very first value closes nothing.
  const openedAt = windowState?.openedAt
  useEffect(() => {
    if (openedAt === undefined) return
    if (lastOpenedAt.current !== null && lastOpenedAt.current !== openedAt) setPickerOpen(false)
    lastOpenedAt.current = openedAt
  }, [openedAt])

  const labels = windowState ?? DEMO_WINDOW_STATE
  const hollow = hollowAttribute(labels.reason)
  const game = windowState ? findGame(GameRegistry, windowState.game) : undefined

  // Without a game to wait for (the welcome card or the picker lies over the field, or no game
  // is known), the panel may show once the shell itself is drawn; a game tells it itself.
  const drawnWithoutGame =
    windowState !== null && (windowState.onboarding || pickerOpen || game === undefined)
  useEffect(() => {
    if (drawnWithoutGame) announceDrawn()
  }, [drawnWithoutGame])

  const pick = (id: string) => {
    setPickerOpen(false)
    switchGame(id).catch((error: unknown) =>
      console.warn('lumatrellis: Spielwechsel fehlgeschlagen', error),
    )
  }

  return (
    <>
      <TitleBar
        hollow={hollow}
        pickerOpen={pickerOpen}
        onTogglePicker={() => setPickerOpen((open) => !open)}
      />
      <main className="stage">
        <div className="field" style={{ '--field': `${field}px` } as CSSProperties}>
          {windowState && pickerOpen && (
            <GamePicker field={field} aktiv={windowState.game} state={windowState} onPick={pick} />
          )}
          {windowState?.onboarding && (
            <WelcomeOverlay claudeNotFound={windowState.claudeNotFound === true} />
          )}
          {windowState && !pickerOpen && game && (
            <game.Component
              key={game.id}
              field={field}
              keysReady={windowState.keysReady}
              lastAction={windowState.reason === 'lastAction'}
              openedAt={windowState.openedAt}
              onStatus={onStatus}
            />
          )}
        </div>
      </main>
      <StatusBar
        hollow={hollow}
        top={pickerOpen ? 'Auswahl' : reasonLabel(labels.reason)}
        bottom={pickerOpen ? 'Ein Klick wählt aus' : status.line}
        right={pickerOpen ? `${GameRegistry.length} Spiele` : status.right}
        rightTitle={game?.name ?? ''}
      />
    </>
  )
}
