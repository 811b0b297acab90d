import { finishOnboarding } from '../bridge/HostBridge'

// Stays until the host sends a window state without onboarding; a click only tells the host.
// While the host has not found Claude Code, the card says so instead of calling the plugin set up.
export function WelcomeOverlay({ claudeNotFound }: { claudeNotFound: boolean }) {
  const choose = (always: boolean) => {
    finishOnboarding(always).catch((error: unknown) =>
      console.warn('lumatrellis: Einrichten fehlgeschlagen', error),
    )
  }
  return (
    <div className="willkommen">
      <div className="over-title">LUMATRELLIS IST DA</div>
      {claudeNotFound ? (
        <p>
          Claude Code wurde nicht gefunden — so kann das Fenster noch nicht von selbst aufgehen.
          Wo gesucht wurde, sagt <b>!trell status</b>. Wie es danach mitspielt, wählst du schon
          jetzt:
        </p>
      ) : (
        <p>
          Das Plugin ist eingerichtet. Öffne eine Claude-Sitzung neu — laufende bekommen die Hooks
          nicht mehr mit — und tippe <b>!trell</b>. Oder das Fenster spielt gleich in jeder Sitzung
          von selbst mit:
        </p>
      )}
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
