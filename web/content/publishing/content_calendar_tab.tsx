import type { ContentItem, ContentOptions, ContentPageActions } from "../types";

export interface ContentCalendarTabProps {
  items: ContentItem[];
  options: ContentOptions | null;
  actions: ContentPageActions;
}

// Replaced by the content calendar tab.
export function ContentCalendarTab(_props: ContentCalendarTabProps) {
  return null;
}
