import { useCallback, useState } from 'react'

export interface StatusPair {
  line: string
  right: string
}

// The status texts the mounted game reports; kept while no game is mounted. A report with the
// same texts changes nothing, so games may report on every drawing.
export function useStatusLine(): [StatusPair, (line: string, right: string) => void] {
  const [pair, setPair] = useState<StatusPair>({ line: '', right: '' })
  const report = useCallback((line: string, right: string) => {
    setPair((held) => (held.line === line && held.right === right ? held : { line, right }))
  }, [])
  return [pair, report]
}
