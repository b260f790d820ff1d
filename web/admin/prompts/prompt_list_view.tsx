export type PromptScope = "colleagues" | "pipeline";

export interface PromptListViewProps {
  scope: PromptScope;
  /** Key of the prompt to bring into view, for example "persona.copywriter". */
  focus_key?: string | null;
}

export function PromptListView(_props: PromptListViewProps) {
  return null;
}
