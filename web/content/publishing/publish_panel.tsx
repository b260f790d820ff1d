import type { ContentItem, ContentOptions, ContentPageActions } from "../types";

export interface PublishPanelProps {
  item: ContentItem;
  options: ContentOptions | null;
  actions: ContentPageActions;
  onClose: () => void;
}

// Replaced by the publish panel.
export function PublishPanel(_props: PublishPanelProps) {
  return null;
}
