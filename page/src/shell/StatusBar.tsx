interface StatusBarProps {
  hollow: 'true' | 'false' | undefined
  top: string
  bottom: string
  right: string
  rightTitle: string
}

export function StatusBar({ hollow, top, bottom, right, rightTitle }: StatusBarProps) {
  return (
    <footer className="statusbar">
      <span className="dot" data-hollow={hollow} />
      <div className="status-lines">
        <div className="status-top">{top}</div>
        <div className="status-bottom">{bottom}</div>
      </div>
      <div className="status-right" title={rightTitle}>
        {right}
      </div>
    </footer>
  )
}
