import { createRoot } from 'react-dom/client'
import { PanelApp } from './shell/PanelApp'
import './shell/styles.css'

createRoot(document.getElementById('root')!).render(<PanelApp />)
