import { useEffect } from 'react'

/** The two status texts a game shows: what is going on, and the right-hand corner. */
export interface StatusTexts {
  line: string
  right: string
}

// Tells the page shell a game's status texts whenever they change (null: no state yet, nothing
// to tell). Games compute their texts on every drawing and hand them here.
export function useStatusReport(
  onStatus: (line: string, right: string) => void,
  status: StatusTexts | null,
): void {
  const line = status?.line ?? null
  const right = status?.right ?? null
  useEffect(() => {
    if (line !== null && right !== null) onStatus(line, right)
  }, [onStatus, line, right])
}
