import { describe, expect, it } from 'vitest'
import { outHi, outLo, playableCells, setOf, threatCells } from './bitboard'
import { chooseColumn, searchFour } from './FourOpponent'
import { dropDisc, landingCell, winningFour, type FourPosition } from './rules'
import { negamaxFour, type SearchClock } from './search'
import { felderOf, positionOf, scripted } from './testBoards'

const FOREVER = 1e9

/** negamaxFour with the threats of the side to move worked out from the position. */
function negamax(aLo: number, aHi: number, oLo: number, oHi: number, depth: number, ply: number, clock: SearchClock) {
  threatCells(aLo, aHi, oLo, oHi)
  return negamaxFour(aLo, aHi, oLo, oHi, outLo, outHi, depth, -(1 << 29), 1 << 29, ply, clock)
}
/** A clock that is past every deadline from the first look on. */
const lateClock = () => afterLooks(0)
/** A clock whose deadline passes after it was read at `n` node checks (each one 1024 nodes on). */
const afterLooks = (n: number) => {
  let looks = 0
  return () => (looks++ <= n ? 0 : 1e12)
}

/** The columns where the side to move next would win at once. */
function winningColumns(state: FourPosition): number[] {
  return [0, 1, 2, 3, 4, 5, 6].filter((column) => {
    const cell = landingCell(state.felder, column)
    if (cell === null) return false
    const tried = state.felder.slice()
    tried[cell] = state.amZug
    return winningFour(tried, cell) !== null
  })
}

describe('nothing to choose', () => {
  const cases: { name: string; state: FourPosition }[] = [
    { name: 'a won game', state: { ...positionOf(Array(6).fill('.......')), ende: 1 } },
    { name: 'a lost game', state: { ...positionOf(Array(6).fill('.......')), ende: 2 } },
    {
      name: 'a full board that was never marked drawn',
      state: positionOf(['oxoxoxo', 'oxoxoxo', 'xoxoxox', 'xoxoxox', 'oxoxoxo', 'oxoxoxo']),
    },
  ]
  it.each(cases)('$name: none, and no random number is drawn', ({ state }) => {
    const random = scripted()
    expect(chooseColumn(state, 'schwer', random)).toBeNull()
    expect(random.used()).toBe(0)
  })
})

it('one playable column is answered at once, without search or random numbers', () => {
  const random = scripted()
  const result = searchFour(
    positionOf(['oxoxo.o', 'oxoxo.o', 'xoxoxox', 'xoxoxox', 'oxoxoxo', 'oxoxoxo']),
    'leicht',
    random,
    FOREVER,
  )
  expect(result.column).toBe(5)
  expect([result.nodes, random.used()]).toEqual([0, 0])
})

describe('a column that wins at once', () => {
  // The computer has three on top of each other in column 0; the player threatens nothing.
  const state = positionOf(['.......', '.......', 'o......', 'o......', 'o.....x', 'x.x...x'])

  it('is ranked first with 100000 and the deepening stops after the first iteration', () => {
    const random = scripted(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.99)
    const result = searchFour(state, 'schwer', random, FOREVER)
    expect(result.column).toBe(0)
    expect(result.ranking[0]).toMatchObject({ spalte: 0, wert: 100000 })
    expect(result.depth).toBe(1)
    // One key per candidate, then one for the level.
    expect(random.used()).toBe(8)
  })

  it.each(['leicht', 'mittel'])('%s errs below its rate, into a column that is no gift', (level) => {
    const result = searchFour(state, level, scripted(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.05), FOREVER)
    expect(result.erred).toBe(true)
    expect(result.column).toBe(result.ranking[1]!.spalte)
    const after = dropDisc(state, result.column!)!
    expect(winningColumns(after)).toEqual([])
  })

  it.each([
    { level: 'leicht', random: 0.35 },
    { level: 'mittel', random: 0.12 },
    { level: 'schwer', random: 0 },
    { level: 'unbekannt', random: 0 },
  ])('$level does not err at $random', ({ level, random }) => {
    const result = searchFour(state, level, scripted(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, random), FOREVER)
    expect([result.erred, result.column]).toEqual([false, 0])
  })
})

describe('the player threatens to win in one column', () => {
  const threatened = positionOf(['.......', '.......', '.......', '.......', '......o', 'xxx...o'])
  const keys = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]

  it.each([
    { level: 'schwer', err: 0.9 },
    { level: 'mittel', err: 0 },
    { level: 'leicht', err: 0 },
  ])('$level blocks it, erring or not (every other column is a gift)', ({ level, err }) => {
    const result = searchFour(threatened, level, scripted(...keys, err), 300, afterLooks(100))
    expect(result.depth).toBeGreaterThan(4)
    expect(result.column).toBe(3)
    expect(result.ranking.slice(1).every((candidate) => candidate.wert === -99999)).toBe(true)
  })

  it('a win at once comes before the block', () => {
    const both = positionOf(['.......', '.......', '.......', '......o', '......o', 'xxx...o'])
    expect(chooseColumn(both, 'schwer', scripted(...keys, 0.5), FOREVER)).toBe(6)
  })

  it('when the search did not finish, the error skips the gifts of the provisional ranking', () => {
    // Column 3 has the lowest key, so without a finished iteration it ranks last.
    // Keys in column order 3, 2, 4, 1, 5, 0, 6.
    const random = scripted(0.01, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0)
    const result = searchFour(threatened, 'leicht', random, 300, lateClock())
    expect([result.depth, result.erred, result.column]).toEqual([0, true, 3])
  })
})

describe('two playable threats of the player', () => {
  // The player wins at 0 or at 4 on the bottom row whatever the computer does.
  const lost = positionOf(['.......', '.......', '.......', '.......', '.oo....', '.xxx..o'])
  // Keys in column order 3, 2, 4, 1, 5, 0, 6: column 1 has the highest, column 4 the next.
  const keys = [0.3, 0.2, 0.8, 0.9, 0.1, 0.4, 0.5]

  it('every column scores −99999; the highest key is played', () => {
    const result = searchFour(lost, 'schwer', scripted(...keys, 0.9), FOREVER)
    expect(result.ranking.map((c) => c.wert)).toEqual(Array(7).fill(-99999))
    expect(result.ranking.map((c) => c.spalte)).toEqual([1, 4, 6, 0, 3, 2, 5])
    expect(result.column).toBe(1)
  })

  it('an error where every column is a gift plays the second column', () => {
    expect(chooseColumn(lost, 'leicht', scripted(...keys, 0.2), FOREVER)).toBe(4)
  })

  it('a win at once for the computer still comes first', () => {
    const winning = positionOf(['.......', '.......', '.......', '......o', '.oo...o', '.xxx..o'])
    expect(chooseColumn(winning, 'schwer', scripted(...keys, 0.9), FOREVER)).toBe(6)
  })
})

describe('deepening', () => {
  it('stops at the iteration that finds a forced win', () => {
    // Column 1 or 4 gives the computer an open three on the bottom row: two threats at once.
    const state = positionOf(['.......', '.......', '.......', '.......', '..xx...', '..oo...'])
    const result = searchFour(state, 'schwer', scripted(0.5, 0.5, 0.9, 0.5, 0.5, 0.5, 0.5, 0.9), FOREVER)
    expect(result.depth).toBe(2)
    expect(result.ranking[0]).toMatchObject({ spalte: 4, wert: 99998 })
    expect(result.ranking[1]).toMatchObject({ spalte: 1, wert: 99998 })
    expect(result.column).toBe(4)
  })

  it('a search that runs out of time before the first iteration answers the highest key', () => {
    const state = positionOf(['.......', '.......', '.......', '.......', '.......', '...x...'])
    const result = searchFour(state, 'schwer', scripted(0.3, 0.2, 0.1, 0.6, 0.5, 0.4, 0.35, 0.99), 300, lateClock())
    // The clock is read at the very first node.
    expect([result.depth, result.nodes, result.column]).toEqual([0, 1, 1])
  })

  it('a search that runs out of time still takes a win at once', () => {
    const state = positionOf(['.......', '.......', '.......', '......o', '.x....o', 'xx....o'])
    const result = searchFour(state, 'schwer', scripted(0.3, 0.2, 0.1, 0.6, 0.5, 0.4, 0.35, 0.99), 300, lateClock())
    expect([result.depth, result.column]).toEqual([0, 6])
  })

  it('the clock is read once per 1024 nodes', () => {
    const looks: number[] = []
    const clock: SearchClock = { frist: 100, knoten: 0, now: () => (looks.push(clock.knoten), 0) }
    setOf(positionOf(Array(6).fill('.......')).felder, () => false)
    negamax(0, 0, 0, 0, 8, 0, clock)
    expect(clock.knoten).toBeGreaterThan(3000)
    expect(looks).toEqual(looks.map((_, i) => i * 1024 + 1))
  })
})

describe('cells below a threat of the other side', () => {
  // The player threatens (2, 1) on the diagonal (2,1) (3,2) (4,3) (5,4); (3, 1) is below it.
  const rows = ['.......', '.......', '.......', '..x....', '.oox...', '.xoox..']

  function sets(felder: number[], side: number) {
    setOf(felder, (value) => value === side)
    const [aLo, aHi] = [outLo, outHi]
    setOf(felder, (value) => value !== 0)
    return { aLo, aHi, oLo: outLo, oHi: outHi }
  }
  const clock = (): SearchClock => ({ frist: FOREVER, knoten: 0, now: () => 0 })

  it('are never searched', () => {
    const { aLo, aHi, oLo, oHi } = sets(felderOf(...rows), 2)
    const counted = clock()
    negamax(aLo, aHi, oLo, oHi, 1, 0, counted)
    // This node and six children: column 1 is left out.
    expect(counted.knoten).toBe(7)
  })

  it('a node with no other cell is lost', () => {
    // Every column but column 1 is full; its playable cell (2, 1) lies below the player's
    // threat (1, 1), and neither side can win at (2, 1) itself.
    const felder = felderOf('x.oxoox', 'o.xxxoo', 'x.oxoxx', 'oxxoxoo', 'xoooxxo', 'oxoxxoo')
    const { aLo, aHi, oLo, oHi } = sets(felder, 2)
    playableCells(oLo, oHi)
    expect([outLo, outHi]).toEqual([1 << 10, 0])
    threatCells(aLo ^ oLo, aHi ^ oHi, oLo, oHi)
    expect([outLo & (1 << 11), outLo & (1 << 10)]).toEqual([1 << 11, 0])
    threatCells(aLo, aHi, oLo, oHi)
    expect(outLo & (1 << 10)).toBe(0)
    const counted = clock()
    expect(negamax(aLo, aHi, oLo, oHi, 8, 3, counted)).toBe(-100000 + 3 + 1)
    expect(counted.knoten).toBe(1)
  })
})
