/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** `docs` for the shipped program, `suite` for the whole tool set. */
  readonly VITE_EDITION?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
