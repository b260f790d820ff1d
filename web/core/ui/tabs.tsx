import { createContext, useContext, useState, type ComponentProps, type KeyboardEvent } from "react";
import { cn } from "@/core/cn";

type TabsState = { value: string; select(value: string): void };

const TabsContext = createContext<TabsState | null>(null);

function use_tabs(): TabsState {
  const state = useContext(TabsContext);
  if (!state) throw new Error("Tabs 子组件必须位于 <Tabs> 内");
  return state;
}

export type TabsProps = Omit<ComponentProps<"div">, "defaultValue" | "dir"> & {
  value?: string;
  defaultValue?: string;
  onValueChange?: (value: string) => void;
};

/** Controlled with value + onValueChange, or uncontrolled with defaultValue. */
export function Tabs({ value, defaultValue = "", onValueChange, className, ...props }: TabsProps) {
  const [own_value, set_own_value] = useState(defaultValue);
  const controlled = value !== undefined;
  const current = controlled ? value : own_value;
  const select = (next: string) => {
    if (!controlled) set_own_value(next);
    if (next !== current) onValueChange?.(next);
  };
  return (
    <TabsContext.Provider value={{ value: current, select }}>
      <div data-slot="tabs" className={cn("flex flex-col gap-3", className)} {...props} />
    </TabsContext.Provider>
  );
}

export function TabsList({ className, onKeyDown, ...props }: ComponentProps<"div">) {
  use_tabs();
  // Arrow keys move between triggers, as in any tab strip.
  const move = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.key !== "ArrowRight" && event.key !== "ArrowLeft") return;
    const triggers = [
      ...event.currentTarget.querySelectorAll<HTMLButtonElement>('[data-slot="tabs-trigger"]:not([disabled])'),
    ];
    const at = triggers.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0 || triggers.length === 0) return;
    const next = triggers[(at + (event.key === "ArrowRight" ? 1 : triggers.length - 1)) % triggers.length];
    next.focus();
    next.click();
  };
  return (
    <div
      data-slot="tabs-list"
      role="tablist"
      className={cn("inline-flex h-9 w-fit items-center gap-1 rounded-md bg-muted p-1 text-fg-muted", className)}
      onKeyDown={move}
      {...props}
    />
  );
}

export function TabsTrigger({ value, className, onClick, ...props }: ComponentProps<"button"> & { value: string }) {
  const tabs = use_tabs();
  const active = tabs.value === value;
  return (
    <button
      type="button"
      role="tab"
      data-slot="tabs-trigger"
      data-state={active ? "active" : "inactive"}
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      className={cn(
        "inline-flex h-full items-center justify-center gap-1.5 rounded-sm px-3 text-sm font-medium whitespace-nowrap transition-colors outline-none hover:text-fg focus-visible:ring-2 focus-visible:ring-brand/40 disabled:pointer-events-none disabled:opacity-50 data-[state=active]:bg-card data-[state=active]:text-fg",
        className,
      )}
      onClick={(event) => {
        onClick?.(event);
        if (!event.defaultPrevented) tabs.select(value);
      }}
      {...props}
    />
  );
}

export function TabsContent({ value, className, ...props }: ComponentProps<"div"> & { value: string }) {
  const tabs = use_tabs();
  if (tabs.value !== value) return null;
  return <div data-slot="tabs-content" role="tabpanel" className={cn("flex-1 outline-none", className)} {...props} />;
}
