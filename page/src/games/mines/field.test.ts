import { describe, expect, it } from 'vitest'
import {
  CELLS,
  MINES,
  NEIGHBOURS,
  countNeighbours,
  freshField,
  generateField,
  layMines,
  openCell,
  remainingMines,
  solveField,
  toggleFlag,
  type MinesState,
  type RandomSource,
} from './field'
import { seeded } from '../../testing/seeded'

const constant = (value: number): RandomSource => () => value

const indicesOf = (flags: readonly boolean[]) => flags.flatMap((on, i) => (on ? [i] : []))

/** A laid field from a list of mine indices, nothing opened or flagged. */
function laid(mines: number[]): MinesState {
  const minen = Array.from({ length: CELLS }, (_, i) => mines.includes(i))
  const zahlen = countNeighbours(minen)
  const state = freshField()
  return {
    ...state,
    gelegt: true,
    felder: state.felder.map((_, i) => ({ mine: minen[i]!, offen: false, fahne: false, zahl: zahlen[i]! })),
  }
}

describe('NEIGHBOURS', () => {
  const cases: [number, number[]][] = [
    [0, [1, 8, 9]],
    [7, [6, 14, 15]],
    [9, [0, 1, 2, 8, 10, 16, 17, 18]],
    [56, [48, 49, 57]],
    [63, [54, 55, 62]],
    [12, [3, 4, 5, 11, 13, 19, 20, 21]],
  ]
  it.each(cases)('cell %d', (cell, expected) => {
    expect(NEIGHBOURS[cell]).toEqual(expected)
  })
})

describe('layMines', () => {
  const cases: [string, number, number[]][] = [
    // With 0 every exchange keeps the candidate in place: the ten lowest allowed cells.
    ['corner, first candidates', 0, [2, 3, 4, 5, 6, 7, 10, 11, 12, 13]],
    ['inner cell, first candidates', 9, [3, 4, 5, 6, 7, 11, 12, 13, 14, 15]],
  ]
  it.each(cases)('%s', (_name, first, expected) => {
    expect(indicesOf(layMines(first, constant(0)))).toEqual(expected)
  })

  it('treats a random number that is not a number as 0 and clamps one past the end', () => {
    expect(layMines(0, constant(NaN))).toEqual(layMines(0, constant(0)))
    // 1 is outside [0, 1): it picks the last candidate, never one past it.
    const mines = indicesOf(layMines(63, constant(1)))
    expect(mines).toHaveLength(MINES)
    expect(mines).toContain(61) // the last candidate: cells 54, 55, 62 and 63 are not allowed
  })

  it('lays ten mines, never on the first cell or next to it', () => {
    const wrong: string[] = []
    for (let seed = 1; seed <= 300; seed++) {
      const first = seed % CELLS
      const mines = indicesOf(layMines(first, seeded(seed)))
      const near = [first, ...NEIGHBOURS[first]!].filter((cell) => mines.includes(cell))
      if (mines.length !== MINES || near.length > 0) wrong.push(`seed ${seed}: ${mines.join(',')}`)
    }
    expect(wrong).toEqual([])
  })
})

describe('solveField', () => {
  it('clears a field whose last mines only the count of mines left can tell', () => {
    // Rows 6 and 7, columns 3 to 7: the four cells in the bottom right corner touch no opened
    // cell, so only the count of the mines still to find marks them.
    const mines = [51, 52, 53, 54, 55, 59, 60, 61, 62, 63]
    const minen = Array.from({ length: CELLS }, (_, i) => mines.includes(i))
    expect(solveField(minen, countNeighbours(minen), 0)).toEqual({ geloest: true, offengeblieben: [] })
  })

  it('leaves a cell it cannot prove closed and lists the undecided mines', () => {
    // Cells 0 and 8 touch the same open cells (1 and 9), and the row of mines below walls off
    // the rest of the field: which of the two holds the mine cannot be told.
    const mines = [0, 16, 17, 18, 19, 20, 21, 22, 23, 63]
    const minen = Array.from({ length: CELLS }, (_, i) => mines.includes(i))
    const result = solveField(minen, countNeighbours(minen), 4)
    expect(result.geloest).toBe(false)
    expect(result.offengeblieben).toContain(0)
    expect(result.offengeblieben).toContain(63)
  })

  it('never marks a safe cell as undecided and clears only with every mine known', () => {
    for (let seed = 1; seed <= 300; seed++) {
      const first = (seed * 7) % CELLS
      const minen = layMines(first, seeded(seed))
      const { geloest, offengeblieben } = solveField(minen, countNeighbours(minen), first)
      for (const cell of offengeblieben) expect(minen[cell]).toBe(true)
      expect(offengeblieben).toEqual([...offengeblieben].sort((a, b) => a - b))
      if (geloest) expect(offengeblieben).toEqual([])
    }
  })
})

describe('generateField', () => {
  it('answers the first layout the solver clears, without flags in advance', () => {
    const random = seeded(11)
    const result = generateField(27, random)
    expect(result.vorgabe).toEqual([])
    expect(solveField(result.minen, result.zahlen, 27).geloest).toBe(true)
  })

  it('flags exactly the undecided mines when every try leaves some', () => {
    // A source that repeats the same numbers lays the same layout 60 times.
    const value = findUnsolvableConstant()
    const result = generateField(0, constant(value))
    const alone = layMines(0, constant(value))
    expect(result.minen).toEqual(alone)
    expect(result.vorgabe).toEqual(solveField(alone, countNeighbours(alone), 0).offengeblieben)
    expect(result.vorgabe.length).toBeGreaterThan(0)
  })
})

/** A number that, repeated, lays a layout from cell 0 which the solver cannot clear. */
function findUnsolvableConstant(): number {
  for (let step = 1; step < 1000; step++) {
    const value = step / 1000
    const minen = layMines(0, constant(value))
    if (!solveField(minen, countNeighbours(minen), 0).geloest) return value
  }
  throw new Error('no unsolvable layout among the constants')
}

describe('openCell', () => {
  it('the first opening never hits a mine and opens the cell and every unflagged neighbour', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const random = seeded(seed)
      const first = Math.floor(random() * CELLS)
      let state = freshField()
      // Some fields get flags before the first opening, one of them next to the opened cell.
      const flagged = seed % 3 === 0 ? NEIGHBOURS[first]![0]! : -1
      if (flagged >= 0) state = toggleFlag(state, flagged)
      const next = openCell(state, first, random)
      expect(next.ende).toBe(0)
      expect(next.gelegt).toBe(true)
      expect(next.felder[first]!.mine).toBe(false)
      expect(next.felder[first]!.zahl).toBe(0)
      for (const cell of [first, ...NEIGHBOURS[first]!]) {
        expect(next.felder[cell]!.offen).toBe(cell !== flagged)
      }
      expect(next.felder.filter((c) => c.mine)).toHaveLength(MINES)
      const open = next.felder.filter((c) => c.offen).length
      expect(next.offenNoch).toBe(CELLS - MINES - open)
      expect(next.restminen).toBe(remainingMines(next.felder))
    }
  })

  it('a field is either clearable from its first cell or has exactly its undecided mines flagged', () => {
    const value = findUnsolvableConstant()
    for (const random of [constant(value), seeded(5), seeded(6)]) {
      const next = openCell(freshField(), 0, random)
      const minen = next.felder.map((c) => c.mine)
      const { geloest, offengeblieben } = solveField(minen, countNeighbours(minen), 0)
      const flags = indicesOf(next.felder.map((c) => c.fahne))
      expect(flags).toEqual(geloest ? [] : offengeblieben)
    }
  })

  it('pre-set flags count against the flags laid in advance', () => {
    const value = findUnsolvableConstant()
    let state = freshField()
    // Nine flags far from cell 0 before the first opening leave room for one flag in advance.
    for (const cell of [55, 54, 53, 52, 51, 50, 49, 48, 47]) state = toggleFlag(state, cell)
    const next = openCell(state, 0, constant(value))
    expect(remainingMines(next.felder)).toBe(0)
    expect(next.restminen).toBe(0)
  })

  // Mines along the bottom; opening cell 0 floods the top of the field.
  const bottomMines = () => laid([54, 55, 56, 57, 58, 59, 60, 61, 62, 63])
  const unchanged: [string, MinesState, number][] = [
    ['a flagged cell', toggleFlag(bottomMines(), 5), 5],
    ['an open cell', openCell(bottomMines(), 0, Math.random), 1],
    ['index 64', bottomMines(), 64],
    ['index 2.5', bottomMines(), 2.5],
    ['index -1', bottomMines(), -1],
  ]
  it.each(unchanged)('opening %s answers the same state object', (_name, state, index) => {
    expect(openCell(state, index, Math.random)).toBe(state)
  })

  it('answers the same state after the end, for any cell', () => {
    for (const ende of [1, 2]) {
      const state = { ...laid([10, 11, 12, 13, 14, 15, 16, 17, 18, 19]), ende }
      expect(openCell(state, 63, Math.random)).toBe(state)
      expect(toggleFlag(state, 63)).toBe(state)
    }
  })

  it('forgives the first opened mine, then loses on the next one', () => {
    const start = laid([10, 11, 12, 13, 14, 15, 16, 17, 18, 19])
    const forgiven = openCell(start, 12, Math.random)
    expect(forgiven).toMatchObject({ ende: 0, gutschrift: 0, verziehen: 12, restminen: 9 })
    expect(forgiven.felder[12]).toEqual({ mine: true, offen: false, fahne: true, zahl: 3 })
    expect(start.felder[12]!.fahne).toBe(false) // the argument is never changed

    const lost = openCell(forgiven, 13, Math.random)
    expect(lost).toMatchObject({ ende: 2, gutschrift: 0, verziehen: 12, restminen: 9 })
    expect(lost.felder.filter((c) => c.offen)).toHaveLength(0)
  })

  it('forgives a mine without a flag when ten flags are set already', () => {
    let state = laid([10, 11, 12, 13, 14, 15, 16, 17, 18, 19])
    for (const cell of [40, 41, 42, 43, 44, 45, 46, 47, 48, 49]) state = toggleFlag(state, cell)
    const forgiven = openCell(state, 12, Math.random)
    expect(forgiven).toMatchObject({ gutschrift: 0, verziehen: 12, restminen: 0, ende: 0 })
    expect(forgiven.felder[12]!.fahne).toBe(false)
  })

  it('clearing the field flags every mine', () => {
    // All mines in the top rows: opening the bottom corner floods every safe cell at once.
    const mines = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]
    const state = toggleFlag(laid(mines), 0)
    const cleared = openCell(state, 63, Math.random)
    expect(cleared).toMatchObject({ ende: 1, offenNoch: 0, restminen: 0 })
    expect(indicesOf(cleared.felder.map((c) => c.fahne))).toEqual(mines)
  })

  it('never opens a flagged cell while flooding', () => {
    const mines = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]
    const state = toggleFlag(laid(mines), 62)
    const next = openCell(state, 63, Math.random)
    expect(next.felder[62]).toMatchObject({ offen: false, fahne: true })
    expect(next.ende).toBe(0)
    expect(next.offenNoch).toBe(1)
  })

  it('keeps the keys it does not change', () => {
    const state = { ...laid([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]), summary: 'noch 10 Minen' }
    expect(openCell(state, 40, Math.random).summary).toBe('noch 10 Minen')
    expect(toggleFlag(state, 40).summary).toBe('noch 10 Minen')
  })

  it('reads a malformed stored cell as a closed cell without a mine', () => {
    const state = laid([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])
    const broken = { ...state, felder: state.felder.map((c, i) => (i === 40 ? (null as never) : c)) }
    const next = openCell(broken, 63, Math.random)
    expect(next.felder[40]).toMatchObject({ offen: true, mine: false })
  })
})

describe('toggleFlag', () => {
  it('sets and removes a flag, counting the mines left', () => {
    const once = toggleFlag(freshField(), 20)
    expect(once.felder[20]!.fahne).toBe(true)
    expect(once.restminen).toBe(9)
    const twice = toggleFlag(once, 20)
    expect(twice.felder[20]!.fahne).toBe(false)
    expect(twice.restminen).toBe(10)
  })

  it('with ten flags an unflagged cell stays as it is and a flagged one loses its flag', () => {
    let state = freshField()
    for (let cell = 0; cell < 10; cell++) state = toggleFlag(state, cell)
    expect(state.restminen).toBe(0)
    expect(toggleFlag(state, 30)).toBe(state)
    expect(toggleFlag(state, 3).restminen).toBe(1)
  })

  it.each([[64], [1.5], [-1]])('index %d answers the same state', (index) => {
    const state = freshField()
    expect(toggleFlag(state, index)).toBe(state)
  })

  it('an open cell takes no flag', () => {
    const state = openCell(laid([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]), 63, Math.random)
    expect(toggleFlag(state, 63)).toBe(state)
  })
})
