// A turn length in seconds as minutes:seconds ("6:20", "0:04", "61:40"); 0 means no turn yet.
export function turnLength(seconds: number): string {
  if (seconds === 0) return '—'
  const minutes = Math.floor(seconds / 60)
  const rest = seconds % 60
  return `${minutes}:${String(rest).padStart(2, '0')}`
}
