// The upper status line and the dots' look for each reason the host gives.
export const REASON_LABELS: Readonly<Record<string, string>> = {
  working: 'Claude arbeitet',
  lastAction: 'Noch eine Aktion',
  free: 'Freimodus',
  manual: 'Bereit',
}

export function reasonLabel(reason: string): string {
  return Object.hasOwn(REASON_LABELS, reason) ? REASON_LABELS[reason]! : ''
}

// "true" draws a hollow ring, "false" and no attribute a filled dot.
export function hollowAttribute(reason: string): 'true' | 'false' | undefined {
  if (reason === 'lastAction' || reason === 'manual') return 'true'
  if (reason === 'working' || reason === 'free') return 'false'
  return undefined
}
