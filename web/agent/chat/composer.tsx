import type { SendHandler } from "./types";

// Placeholder body: replaced by the real composer. The props are the contract the
// chat view relies on.

export interface ComposerDraft {
  text: string;
  seq: number;
}

export interface PlatformOption {
  code: string;
  name: string;
}

export interface ChatComposerProps {
  onSend: SendHandler;
  onAbort: () => void;
  is_streaming: boolean;
  disabled?: boolean;
  placeholder?: string;
  draft?: ComposerDraft | null;
  platform_options: PlatformOption[];
  /** A platform code, or "" for no restriction. */
  platform: string;
  onPlatformChange: (platform: string) => void;
}

export function ChatComposer(_props: ChatComposerProps) {
  return null;
}
