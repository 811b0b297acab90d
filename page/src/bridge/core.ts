// The page-side command interface: loaded on first use (see HostBridge).
import { requireHost } from './host'

// Runs a host command; resolves with its JSON answer, rejects with the host's error text.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return requireHost().invoke(cmd, args) as Promise<T>
}
