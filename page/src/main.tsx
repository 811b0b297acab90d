import { createRoot } from 'react-dom/client'
import { refuseContextMenus } from './input/contextMenu'
import { PanelApp } from './shell/PanelApp'
import './shell/styles.css'

refuseContextMenus(window)
createRoot(document.getElementById('root')!).render(<PanelApp />)
