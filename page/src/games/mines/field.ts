// The mine field as pure functions of a state and a random source. A field of 8 × 8 cells holds
// 10 mines, laid only at the first opening so that the opened cell and its neighbours are free,
// and laid so that a careful player can clear it without guessing: the generator keeps a layout
// that the logic solver below clears, and when none of its tries is clearable it takes the one
// that leaves the fewest mines undecided and flags those in advance.
//
// Every function answers a new state, or the very same object when nothing changes (the game
// stores a state only when it is a new object), and never changes its argument.

/** A source of random numbers in [0, 1), such as Math.random. */
export type RandomSource = () => number

export interface MinesCell {
  mine: boolean
  offen: boolean
  fahne: boolean
  zahl: number
}

export interface MinesState {
  felder: MinesCell[]
  gelegt: boolean
  /** 0 running, 1 cleared, 2 lost. */
  ende: number
  /** 1 while the first opened mine is still forgiven, then 0. */
  gutschrift: number
  /** Safe cells still closed. */
  offenNoch: number
  /** 10 minus the flags. */
  restminen: number
  /** The mine whose opening was forgiven; absent until then. */
  verziehen?: number
  summary?: string
}

export const SIDE = 8
export const CELLS = SIDE * SIDE
export const MINES = 10
export const FORGIVEN_MISTAKES = 1
export const LAYOUT_TRIES = 60

/**
 * Each cell's neighbours: the row above (left, middle, right), the same row (left, right), the
 * row below (left, middle, right), leaving out those off the field.
 */
export const NEIGHBOURS: readonly (readonly number[])[] = Array.from({ length: CELLS }, (_, index) => {
  const row = Math.floor(index / SIDE)
  const column = index % SIDE
  const list: number[] = []
  for (const [dr, dc] of [
    [-1, -1],
    [-1, 0],
    [-1, 1],
    [0, -1],
    [0, 1],
    [1, -1],
    [1, 0],
    [1, 1],
  ] as const) {
    const r = row + dr
    const c = column + dc
    if (r >= 0 && r < SIDE && c >= 0 && c < SIDE) list.push(r * SIDE + c)
  }
  return Object.freeze(list)
})

const CLOSED: MinesCell = Object.freeze({ mine: false, offen: false, fahne: false, zahl: 0 })

export function freshField(): MinesState {
  return {
    felder: Array.from({ length: CELLS }, () => ({ ...CLOSED })),
    gelegt: false,
    ende: 0,
    gutschrift: FORGIVEN_MISTAKES,
    offenNoch: CELLS - MINES,
    restminen: MINES,
  }
}

/**
 * A cell as the engine reads it. The page only ever stores well-formed cells; a stored state
 * from elsewhere may not hold them, and such a cell reads as a closed cell without a mine
 * instead of breaking the game.
 */
export function readCell(cell: unknown): MinesCell {
  if (typeof cell !== 'object' || cell === null) return CLOSED
  const c = cell as Partial<Record<keyof MinesCell, unknown>>
  return {
    mine: c.mine === true,
    offen: c.offen === true,
    fahne: c.fahne === true,
    zahl: Number.isInteger(c.zahl) && (c.zahl as number) >= 0 && (c.zahl as number) <= 8 ? (c.zahl as number) : 0,
  }
}

export function remainingMines(cells: readonly unknown[]): number {
  let flags = 0
  for (const cell of cells) if (readCell(cell).fahne) flags += 1
  return MINES - flags
}

/** True when the field has ended, cleared or lost. */
export function hasEnded(state: Pick<MinesState, 'ende'>): boolean {
  return state.ende === 1 || state.ende === 2
}

function isCellIndex(index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < CELLS
}

/** Ten mines among the cells outside `first` and its neighbours, by a partial shuffle. */
export function layMines(first: number, random: RandomSource): boolean[] {
  const forbidden = new Set([first, ...NEIGHBOURS[first]!])
  const candidates: number[] = []
  for (let index = 0; index < CELLS; index++) if (!forbidden.has(index)) candidates.push(index)
  for (let k = 0; k < MINES; k++) {
    const n = candidates.length - k
    const r = random() * n
    const j = k + (Number.isNaN(r) ? 0 : Math.min(Math.max(Math.floor(r), 0), n - 1))
    const swap = candidates[k]!
    candidates[k] = candidates[j]!
    candidates[j] = swap
  }
  const mines = new Array<boolean>(CELLS).fill(false)
  for (let k = 0; k < MINES; k++) mines[candidates[k]!] = true
  return mines
}

export function countNeighbours(mines: readonly boolean[]): number[] {
  return NEIGHBOURS.map((around) => around.reduce((sum, n) => sum + (mines[n] ? 1 : 0), 0))
}

export interface SolveResult {
  /** Every safe cell was opened by logic alone. */
  geloest: boolean
  /** The mines the solver could not identify, in index order. */
  offengeblieben: number[]
}

/**
 * Plays a laid field from `first` as a careful player would, opening and marking only what the
 * numbers prove: single numbers first (rule A), then pairs of numbers where one's unknown cells
 * lie within the other's (rule B), then the count of mines left (rule C).
 */
export function solveField(mines: readonly boolean[], counts: readonly number[], first: number): SolveResult {
  const opened = new Array<boolean>(CELLS).fill(false)
  const known = new Array<boolean>(CELLS).fill(false)
  let knownCount = 0

  const floodOpen = (start: number) => {
    const stack = [start]
    while (stack.length > 0) {
      const cell = stack.pop()!
      if (opened[cell]) continue
      opened[cell] = true
      if (counts[cell] === 0) for (const n of NEIGHBOURS[cell]!) if (!opened[n]) stack.push(n)
    }
  }

  floodOpen(first)
  for (;;) {
    const foundMines = new Set<number>()
    const foundSafe = new Set<number>()

    // Rule A: one number at a time.
    const constraints: { cells: number[]; rest: number }[] = []
    for (let cell = 0; cell < CELLS; cell++) {
      if (!opened[cell]) continue
      const unknown: number[] = []
      let marked = 0
      for (const n of NEIGHBOURS[cell]!) {
        if (known[n]) marked += 1
        else if (!opened[n]) unknown.push(n)
      }
      if (unknown.length === 0) continue
      const rest = counts[cell]! - marked
      constraints.push({ cells: unknown, rest })
      if (rest === unknown.length) for (const n of unknown) foundMines.add(n)
      else if (counts[cell] === marked) for (const n of unknown) foundSafe.add(n)
    }

    // Rule B: a number whose unknown cells lie within another's tells about the difference.
    if (foundMines.size === 0 && foundSafe.size === 0) {
      for (const p of constraints) {
        for (const q of constraints) {
          if (q.cells.length >= p.cells.length) continue
          if (!q.cells.every((cell) => p.cells.includes(cell))) continue
          const difference = p.cells.filter((cell) => !q.cells.includes(cell))
          const d = p.rest - q.rest
          if (d === 0) for (const cell of difference) foundSafe.add(cell)
          else if (d === difference.length) for (const cell of difference) foundMines.add(cell)
        }
      }
    }

    // Rule C: the mines still to find against the cells still unknown.
    if (foundMines.size === 0 && foundSafe.size === 0) {
      const unknown: number[] = []
      for (let cell = 0; cell < CELLS; cell++) if (!opened[cell] && !known[cell]) unknown.push(cell)
      if (knownCount === MINES) for (const cell of unknown) foundSafe.add(cell)
      else if (unknown.length === MINES - knownCount) for (const cell of unknown) foundMines.add(cell)
    }

    if (foundMines.size === 0 && foundSafe.size === 0) break
    for (const cell of foundMines) {
      if (!known[cell]) {
        known[cell] = true
        knownCount += 1
      }
    }
    for (const cell of foundSafe) if (!opened[cell]) floodOpen(cell)
  }

  let geloest = true
  const offengeblieben: number[] = []
  for (let cell = 0; cell < CELLS; cell++) {
    if (!mines[cell] && !opened[cell]) geloest = false
    if (mines[cell] && !known[cell]) offengeblieben.push(cell)
  }
  return { geloest, offengeblieben }
}

export interface GenerateResult {
  minen: boolean[]
  zahlen: number[]
  /** The mines the solver left undecided, flagged in advance; empty for a clearable layout. */
  vorgabe: number[]
}

/** The first of up to 60 layouts that the solver clears, else the one with the fewest undecided mines. */
export function generateField(first: number, random: RandomSource): GenerateResult {
  let best: GenerateResult | null = null
  for (let attempt = 0; attempt < LAYOUT_TRIES; attempt++) {
    const minen = layMines(first, random)
    const zahlen = countNeighbours(minen)
    const { geloest, offengeblieben } = solveField(minen, zahlen, first)
    if (geloest) return { minen, zahlen, vorgabe: [] }
    if (best === null || offengeblieben.length < best.vorgabe.length) {
      best = { minen, zahlen, vorgabe: offengeblieben }
    }
  }
  return best!
}

/** The player opens a cell: lays the mines at the first opening, flood-fills across zeros. */
export function openCell(state: MinesState, index: number, random: RandomSource): MinesState {
  if (hasEnded(state) || !isCellIndex(index)) return state
  const target = readCell(state.felder[index])
  if (target.offen || target.fahne) return state

  const cells = state.felder.map((cell) => ({ ...readCell(cell) }))
  if (!state.gelegt) {
    const { minen, zahlen, vorgabe } = generateField(index, random)
    cells.forEach((cell, i) => {
      cell.mine = minen[i]!
      cell.zahl = zahlen[i]!
    })
    for (const mine of vorgabe) {
      if (remainingMines(cells) <= 0) break
      cells[mine]!.fahne = true
    }
  }

  if (cells[index]!.mine) {
    if (typeof state.gutschrift === 'number' && state.gutschrift > 0) {
      if (remainingMines(cells) > 0) cells[index]!.fahne = true
      return {
        ...state,
        felder: cells,
        gelegt: true,
        gutschrift: 0,
        verziehen: index,
        restminen: remainingMines(cells),
      }
    }
    return { ...state, felder: cells, gelegt: true, ende: 2, restminen: remainingMines(cells) }
  }

  // A stored count that is not a number is counted afresh from the cells.
  const closedSafe =
    typeof state.offenNoch === 'number' && Number.isFinite(state.offenNoch)
      ? state.offenNoch
      : cells.filter((cell) => !cell.mine && !cell.offen).length
  let opened = 0
  const stack = [index]
  while (stack.length > 0) {
    const at = stack.pop()!
    const cell = cells[at]!
    if (cell.offen || cell.fahne) continue
    cell.offen = true
    opened += 1
    if (cell.zahl === 0) {
      for (const n of NEIGHBOURS[at]!) if (!cells[n]!.offen && !cells[n]!.fahne) stack.push(n)
    }
  }
  const left = closedSafe - opened
  if (left > 0) {
    return { ...state, felder: cells, gelegt: true, offenNoch: left, restminen: remainingMines(cells) }
  }
  for (const cell of cells) if (cell.mine) cell.fahne = true
  return { ...state, felder: cells, gelegt: true, ende: 1, offenNoch: 0, restminen: remainingMines(cells) }
}

/** The player sets or removes a flag; flags may be set before the mines are laid. */
export function toggleFlag(state: MinesState, index: number): MinesState {
  if (hasEnded(state) || !isCellIndex(index)) return state
  const target = readCell(state.felder[index])
  if (target.offen) return state
  if (!target.fahne && remainingMines(state.felder) <= 0) return state
  const cells = state.felder.map((cell) => ({ ...readCell(cell) }))
  cells[index]!.fahne = !target.fahne
  return { ...state, felder: cells, restminen: remainingMines(cells) }
}
