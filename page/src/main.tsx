import { createRoot } from 'react-dom/client'
// The opponent workers are built as files of their own and made on demand by their games.
import './workers/opponents'
import { PanelApp } from './shell/PanelApp'
import './shell/styles.css'

createRoot(document.getElementById('root')!).render(<PanelApp />)
