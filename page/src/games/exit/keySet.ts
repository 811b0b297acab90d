// A set of layout keys for the solver. A key is two 32-bit integers; the set is one open-addressing
// table of integers, reused from search to search. Emptying it costs nothing: a slot counts as
// used only when its stamp is the current round's.

const INITIAL_SLOTS = 1 << 15
// Per slot: stamp, low word, high word (and one spare, so a slot starts at a multiple of 4).
const WIDTH = 4

export class KeySet {
  private table = new Int32Array(INITIAL_SLOTS * WIDTH)
  private mask = INITIAL_SLOTS - 1
  private round = 1
  private count = 0

  /** Empties the set. */
  clear(): void {
    this.count = 0
    if (this.round === 0x7fffffff) {
      this.table.fill(0)
      this.round = 0
    }
    this.round++
  }

  get size(): number {
    return this.count
  }

  /** Adds the key (low, high); answers false when it was there already. */
  add(low: number, high: number): boolean {
    const table = this.table
    const round = this.round
    const mask = this.mask
    let slot = slotOf(low, high) & mask
    for (;;) {
      const at = slot * WIDTH
      if (table[at] !== round) {
        table[at] = round
        table[at + 1] = low
        table[at + 2] = high
        if (++this.count * 2 > mask) this.grow()
        return true
      }
      if (table[at + 1] === low && table[at + 2] === high) return false
      slot = (slot + 1) & mask
    }
  }

  private grow(): void {
    const old = this.table
    const round = this.round
    const slots = (this.mask + 1) * 2
    this.table = new Int32Array(slots * WIDTH)
    this.mask = slots - 1
    for (let at = 0; at < old.length; at += WIDTH) {
      if (old[at] !== round) continue
      let slot = slotOf(old[at + 1]!, old[at + 2]!) & this.mask
      while (this.table[slot * WIDTH] === round) slot = (slot + 1) & this.mask
      this.table.set(old.subarray(at, at + WIDTH), slot * WIDTH)
    }
  }
}

function slotOf(low: number, high: number): number {
  let h = Math.imul(low, 0x9e3779b1) ^ Math.imul(high ^ 0x7f4a7c15, 0x85ebca6b)
  h ^= h >>> 15
  h = Math.imul(h, 0x2c1b3c6d)
  return h ^ (h >>> 12)
}
