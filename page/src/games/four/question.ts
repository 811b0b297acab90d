// The question the game asks its opponent worker, and how the worker answers it.

import { chooseColumn } from './FourOpponent'
import type { FourPosition, RandomSource } from './rules'

/** `brett`: the state as shown; `stufe`: the computer's level. */
export interface FourQuestion {
  brett: FourPosition
  stufe: string
}

/**
 * The computer's column for a question, or null when there is none (the game is over, the board
 * is full) or the question could not be read. The worker answers with it, and so does the page's
 * main thread when no worker answered.
 */
export function answerFour(frage: FourQuestion, random: RandomSource): number | null {
  try {
    return chooseColumn(frage.brett, frage.stufe, random)
  } catch (error) {
    console.warn('lumatrellis: der Gegner kam mit dem Brett nicht zurecht', error)
    return null
  }
}
