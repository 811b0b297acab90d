import { Chess } from 'chess.js'
import { describe, expect, it } from 'vitest'
import { chooseMove, searchMove } from './ChessOpponent'
import { literalSearch } from './literalSearch'

/** A scripted source of random numbers that counts its draws. */
function scripted(seed: number) {
  let s = seed
  const source = () => {
    source.draws++
    s = (s * 16807) % 2147483647
    return (s - 1) / 2147483646
  }
  source.draws = 0
  return source
}

/** Numbers from a list, in turn; counts its draws. */
function listed(values: number[]) {
  const source = () => {
    const value = values[source.draws % values.length]!
    source.draws++
    return value
  }
  source.draws = 0
  return source
}

// The positions the fast search is held against the plain one on. The plain search asks the
// rules library for its verbose move list at every node, which costs milliseconds, so the two
// positions with the largest trees are compared to depth 2; the bench compares more.
const TABLE: [string, string, number][] = [
  ['opening, White', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', 2],
  ['opening, Black', 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', 2],
  ['middlegame', 'r4rk1/pp3ppp/2n1b3/3q4/3P4/2N2N2/PP3PPP/R2Q1RK1 w - - 0 14', 2],
  ['mate in one or quiescence mate', '7k/6pp/8/6N1/8/6Q1/1B6/R5K1 w - - 0 1', 3],
  ['back-rank mate for Black', '3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1', 3],
  ['promotion with and without capture', '1r5k/P7/8/8/8/8/6K1/8 w - - 0 1', 3],
  ['en passant', '4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2', 3],
  ['both castlings', 'r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1', 3],
  ['stalemate trap', 'k7/8/2Q5/8/8/8/8/6K1 w - - 0 1', 3],
  ['insufficient material', '8/8/4k3/8/8/3BK3/8/8 w - - 0 1', 3],
]

describe('chooseMove against the plain search on the public rules operations', () => {
  const cases = TABLE.flatMap(([name, fen, deepest]) =>
    [1, 2, 3].filter((depth) => depth <= deepest).map((depth) => [name, depth, fen] as const),
  )
  it.each(cases)('%s, depth %d', (_, depth, fen) => {
    // "leicht" draws its number against the second-ranked move too, so the ranking's top two count.
    for (const level of ['leicht']) {
      const fastRandom = scripted(depth * 101 + fen.length)
      const plainRandom = scripted(depth * 101 + fen.length)
      const rules = new Chess(fen)
      const fast = searchMove(rules, { random: fastRandom, budget: Infinity, maxDepth: depth, level })
      const plain = literalSearch(new Chess(fen), { random: plainRandom, budget: Infinity, maxDepth: depth, level })
      expect(fast.move?.san).toBe(plain.move?.san)
      expect(fast.ranking.map((c) => ({ san: c.move.san, score: c.score }))).toEqual(plain.ranking)
      expect(fast.depth).toBe(plain.depth)
      expect(fastRandom.draws).toBe(plainRandom.draws)
      expect(rules.fen()).toBe(fen)
    }
  }, 120_000)
})

describe('mate scores', () => {
  const fen = '7k/6pp/8/6N1/8/6Q1/1B6/R5K1 w - - 0 1'

  it('a mate the quiescence search finds never outranks a mate in one', () => {
    // Nf7+ Kg8 Nh6+ leads to mate inside the quiescence search. Scored as a plain −100000 there,
    // it outranks the mates in one (Ra8#, Qb8#) that the root finds: the plain rule plays Nf7+.
    const flat = literalSearch(new Chess(fen), { random: scripted(1), budget: Infinity, flatQuiescenceMate: true })
    expect(flat.move?.san).toBe('Nf7+')
    for (let seed = 1; seed <= 20; seed++) {
      const move = chooseMove(new Chess(fen), { random: scripted(seed), level: 'schwer', budget: Infinity })
      expect(['Ra8#', 'Qb8#']).toContain(move?.san)
    }
  })

  it('a mate in one ends the deepening after the first iteration', () => {
    const report = searchMove(new Chess(fen), { random: scripted(3), budget: Infinity })
    expect(report.depth).toBe(1)
    expect(report.ranking[0]!.score).toBe(99990)
  })

  it.each([
    // level, the level's draw, the move played: the best, or the second-ranked one
    ['schwer', 0, 'best'],
    ['mittel', 0.14999, 'second'],
    ['mittel', 0.15, 'best'],
    ['leicht', 0.39999, 'second'],
    ['leicht', 0.4, 'best'],
    ['meisterlich', 0, 'best'],
  ] as const)('level %s with the draw %d plays the %s move', (level, draw, which) => {
    // One tie-break key per legal move, then the level's draw.
    const legalCount = new Chess(fen).moves().length
    const keys = Array.from({ length: legalCount }, (_, i) => (i + 1) / (legalCount + 2))
    const random = listed([...keys, draw])
    const report = searchMove(new Chess(fen), { random, budget: Infinity, level })
    expect(random.draws).toBe(legalCount + 1)
    const expected = which === 'best' ? report.ranking[0]! : report.ranking[1]!
    expect(report.move?.san).toBe(expected.move.san)
  })
})

describe('chooseMove edge cases', () => {
  it('one legal move: answered at once, no random number drawn', () => {
    const random = scripted(5)
    const move = chooseMove(new Chess('k7/8/8/8/8/8/1q6/K7 w - - 0 1'), { random })
    expect(move?.san).toBe('Kxb2')
    expect(random.draws).toBe(0)
  })

  it.each([
    ['checkmated', '7k/8/8/8/8/8/r7/1r4K1 w - - 0 1'],
    ['stalemated', 'k7/8/1Q6/8/8/8/8/6K1 b - - 0 1'],
  ])('no legal move (%s): none', (_, fen) => {
    const random = scripted(5)
    expect(chooseMove(new Chess(fen), { random })).toBeNull()
    expect(random.draws).toBe(0)
  })

  it('a time-out in the first iteration answers the highest tie-break key and leaves the rules as they were', () => {
    const fen = 'r4rk1/pp3ppp/2n1b3/3q4/3P4/2N2N2/PP3PPP/R2Q1RK1 w - - 0 14'
    const rules = new Chess(fen)
    rules.move('a3')
    rules.move('a6')
    const before = rules.fen()
    const history = rules.history()
    // The clock passes the deadline after a few hundred reads: deep inside the first iteration.
    let reads = 0
    const now = () => (reads++ < 300 ? 0 : 1000)
    const count = rules.moves().length
    const keys = Array.from({ length: count }, (_, i) => ((i * 7) % count) / count)
    const random = listed([...keys, 0.99])
    const report = searchMove(rules, { random, now, budget: 350 })
    expect(report.depth).toBe(0)
    const highest = keys.indexOf(Math.max(...keys))
    expect(report.move?.san).toBe(rules.moves()[highest])
    expect(report.ranking.map((c) => c.score)).toEqual([...keys].sort((a, b) => b - a))
    expect(random.draws).toBe(count + 1)
    expect(rules.fen()).toBe(before)
    expect(rules.history()).toEqual(history)
  })

  it('a time-out in a later iteration keeps the last complete one', () => {
    const fen = 'r4rk1/pp3ppp/2n1b3/3q4/3P4/2N2N2/PP3PPP/R2Q1RK1 w - - 0 14'
    const complete = searchMove(new Chess(fen), { random: scripted(9), budget: Infinity, maxDepth: 1 })
    // Depth 1 reads the clock once per node; let it finish and time out inside depth 2.
    let reads = 0
    const counting = searchMove(new Chess(fen), {
      random: scripted(9),
      budget: Infinity,
      maxDepth: 1,
      now: () => (reads++, 0),
    })
    expect(counting.depth).toBe(1)
    const depthOneReads = reads
    reads = 0
    const late = searchMove(new Chess(fen), {
      random: scripted(9),
      budget: 10,
      now: () => (reads++ <= depthOneReads + 50 ? 0 : 1000),
    })
    expect(late.depth).toBe(1)
    expect(late.ranking).toEqual(complete.ranking)
  })

  it('equal scores are ordered by their tie-break keys', () => {
    // Many quiet rook moves land on squares of the same table entry and score alike.
    const fen = 'k7/8/8/8/8/8/8/K6R w - - 0 1'
    const sans = new Chess(fen).moves()
    for (const keys of [sans.map((_, i) => (i + 1) / 100), sans.map((_, i) => 1 - (i + 1) / 100)]) {
      const report = searchMove(new Chess(fen), { random: listed([...keys, 0.5]), budget: Infinity, maxDepth: 1 })
      const key = (san: string) => keys[sans.indexOf(san)]!
      let ties = 0
      for (let i = 1; i < report.ranking.length; i++) {
        const [a, b] = [report.ranking[i - 1]!, report.ranking[i]!]
        expect(a.score).toBeGreaterThanOrEqual(b.score)
        if (a.score === b.score) {
          ties++
          expect(key(a.move.san)).toBeGreaterThan(key(b.move.san))
        }
      }
      expect(ties).toBeGreaterThan(3)
    }
  })

})
