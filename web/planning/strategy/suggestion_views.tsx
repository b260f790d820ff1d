import type { ReactNode } from "react";
import { MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { suggestion_controls, suggestion_status_view } from "./logic";
import { change_suggestion } from "./strategy_api";
import type { Suggestion, SuggestionAction } from "./types";
import type { StrategyState } from "./use_strategy";

const ACTIONS: Readonly<Record<SuggestionAction, { label: string; notice: string; variant: "default" | "outline" }>> = {
  adopt: { label: "采纳", notice: "建议已采纳", variant: "default" },
  dismiss: { label: "忽略", notice: "建议已忽略", variant: "outline" },
  rollback: { label: "回退", notice: "建议已回退", variant: "outline" },
};

export type Runner = Pick<StrategyState, "run" | "running">;

/**
 * The controls the suggestion's status allows, and its status badge unless the row
 * shows the status in a column of its own.
 */
export function SuggestionControls({ suggestion, runner, badge = true }: { suggestion: Suggestion; runner: Runner; badge?: boolean }) {
  const status = suggestion_status_view(suggestion.status);
  const actions = suggestion_controls(suggestion.status);
  if (!badge && actions.length === 0) return <span className="text-fg-muted">{MISSING}</span>;
  return (
    <div className="flex items-center gap-2" data-slot="suggestion-controls">
      {actions.map((action) => {
        const { label, notice, variant } = ACTIONS[action];
        const key = `${action}:${suggestion.id}`;
        return (
          <Button
            key={action}
            size="xs"
            variant={variant}
            disabled={runner.running !== null}
            onClick={() => void runner.run(key, () => change_suggestion(suggestion.id, action), notice)}
          >
            {label}
          </Button>
        );
      })}
      {badge ? <Badge variant={status.variant}>{status.label}</Badge> : null}
    </div>
  );
}

/** The latest suggestion of a tab: its title, subtitle and controls above its body. */
export function SuggestionCard(props: { suggestion: Suggestion; subtitle: string; runner: Runner; children: ReactNode }) {
  return (
    <Card data-slot="suggestion-card" data-suggestion-id={props.suggestion.id}>
      <CardHeader className="flex-row flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <CardTitle>
            <h2>{props.suggestion.title}</h2>
          </CardTitle>
          <CardDescription>{props.subtitle}</CardDescription>
        </div>
        <SuggestionControls suggestion={props.suggestion} runner={props.runner} />
      </CardHeader>
      <CardContent className="flex flex-col gap-3">{props.children}</CardContent>
    </Card>
  );
}
