import type { ChatComposerProps } from "./composer";

// Placeholder body: replaced by the real landing view. The props are the contract
// the chat view relies on.

export interface LandingViewProps {
  /** Whether the today overview card may show (the chat page, not the drawer). */
  allow_overview: boolean;
  onSend: ChatComposerProps["onSend"];
  /** A session is being created: composer and template chips are disabled. */
  is_creating: boolean;
  platform_options: ChatComposerProps["platform_options"];
  platform: string;
  onPlatformChange: (platform: string) => void;
}

export function LandingView(_props: LandingViewProps) {
  return null;
}
