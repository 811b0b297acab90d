import type { ComponentType } from 'react'

// The contents of a game folder's manifest.json.
export interface GameManifest {
  id: string
  order: number
  name: string
  short: string
  mode: string
  controls: string
  action: string
  opponent: string
  remote: boolean
  palette: string[]
  component: string
}

// What the page shell gives the one mounted game.
export interface GameProps {
  field: number
  keysReady: boolean
  lastAction: boolean
  openedAt: number
  onStatus: (line: string, right: string) => void
}

// What the picker gives a game's thumbnail: its stored state (null when none) and its side.
export interface ThumbProps {
  state: unknown
  size: number
}

export interface GameModule {
  default: ComponentType<GameProps>
  Thumb: ComponentType<ThumbProps>
}

export interface GameEntry extends GameManifest {
  Component: ComponentType<GameProps>
  Thumb: ComponentType<ThumbProps>
}
