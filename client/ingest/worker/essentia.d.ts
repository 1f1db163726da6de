// The two files of essentia.js the worker loads: the WebAssembly build with its binary
// embedded (safe in a worker, unlike the web build that fetches its .wasm beside the page)
// and the JavaScript wrapper around it.

declare module 'essentia.js/dist/essentia-wasm.es.js' {
  /** The Emscripten module; usable once `calledRun` is set and its classes are registered. */
  export const EssentiaWASM: { calledRun?: boolean; EssentiaJS?: unknown; [member: string]: unknown }
}

declare module 'essentia.js/dist/essentia.js-core.es.js' {
  import type { EssentiaLike } from './engine'
  export default class Essentia implements EssentiaLike {
    constructor(wasm: unknown, isDebug?: boolean)
    arrayToVector: EssentiaLike['arrayToVector']
    PercivalBpmEstimator: EssentiaLike['PercivalBpmEstimator']
    KeyExtractor: EssentiaLike['KeyExtractor']
  }
}
