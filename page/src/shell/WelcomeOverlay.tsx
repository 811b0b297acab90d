import { finishOnboarding } from '../bridge/HostBridge'

// Stays until the host sends a window state without onboarding; a click only tells the host.
export function WelcomeOverlay() {
  const choose = (always: boolean) => {
    finishOnboarding(always).catch((error: unknown) =>
      console.warn('lumatrellis: Einrichten fehlgeschlagen', error),
    )
  }
  return (
    <div className="willkommen">
      <div className="over-title">LUMATRELLIS IST DA</div>
      <p>
        Das Plugin ist eingerichtet. Öffne eine Claude-Sitzung neu — laufende bekommen die Hooks
        nicht mehr mit — und tippe <b>!trell</b>. Oder das Fenster spielt gleich in jeder Sitzung
        von selbst mit:
      </p>
      <div className="wahl">
        <button type="button" className="wahl-btn" data-primaer="" onClick={() => choose(true)}>
          Immer automatisch
        </button>
        <button type="button" className="wahl-btn" onClick={() => choose(false)}>
          Nur auf Zuruf
        </button>
      </div>
      <p className="willkommen-klein">
        Gespielt wird mit der Maus, Wischen geht immer. Pfeiltasten gehen zusätzlich, solange der
        Zeiger über dem Fenster steht.
      </p>
      <div className="over-hint">!trell always / only-here ändert es später</div>
    </div>
  )
}
