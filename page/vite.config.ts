import { defineConfig } from 'vitest/config'
import react from '@vitejs/plugin-react'

// The host embeds dist/ into its executable and serves it under a strict content security
// policy: no inline script, module workers as files of their own, and relative asset URLs
// (the page is served from the application's own scheme, never from a web server root).
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    // dist/.vite/manifest.json: the list of what the build wrote, from which the host's build
    // takes the files to embed and the scripts of the policy.
    manifest: true,
  },
  worker: { format: 'es' },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    // Property tables and searches run thousands of cases; on a machine busy with builds they
    // can take several times their usual time, which is no failure.
    testTimeout: 60_000,
  },
})
