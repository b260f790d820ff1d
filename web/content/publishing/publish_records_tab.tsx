import type { ContentPageActions, PublishRecord } from "../types";

export interface PublishRecordsTabProps {
  records: PublishRecord[];
  loading: boolean;
  actions: ContentPageActions;
}

// Replaced by the publish records tab.
export function PublishRecordsTab(_props: PublishRecordsTabProps) {
  return null;
}
