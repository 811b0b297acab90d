// The welcome card's text follows what the host found of Claude Code; its two choices stay.
import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { WelcomeOverlay } from './WelcomeOverlay'

const text = (html: string) => html.replace(/<[^>]+>/g, '')

describe('the welcome card', () => {
  it.each([
    [false, 'Das Plugin ist eingerichtet.', 'nicht gefunden'],
    [true, 'Claude Code wurde nicht gefunden', 'eingerichtet'],
  ])('with Claude Code not found %s says %j and not %j', (claudeNotFound, says, never) => {
    const card = text(renderToStaticMarkup(<WelcomeOverlay claudeNotFound={claudeNotFound} />))
    expect(card).toContain(says)
    expect(card).not.toContain(never)
    expect(card).toContain('Immer automatisch')
    expect(card).toContain('Nur auf Zuruf')
  })

  it('without Claude Code names the status command that tells where it looked', () => {
    const html = renderToStaticMarkup(<WelcomeOverlay claudeNotFound />)
    expect(html).toContain('<b>!trell status</b>')
    expect(text(html)).toContain('nicht von selbst aufgehen')
  })
})
