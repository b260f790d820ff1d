import { Navigate, useParams } from "react-router";
import { SkeletonList } from "@/core/views/skeleton_list";
import { session_store } from "@/session/session_store";
import { ChatView } from "./chat_view";
import { chat_path, chat_session_store } from "./session_store";
import { TodayOverviewCard } from "./today_overview_card";

/** `/chat` and `/chat/:session_id`: without an id, the newest conversation once the list is known. */
export default function ChatPage() {
  const { session_id } = useParams();
  const signed_in = session_store.useStore().status === "authenticated";
  const sessions = chat_session_store.useStore();
  if (!session_id && signed_in) {
    if (sessions.status === "idle" || sessions.status === "loading") return <SkeletonList rows={3} />;
    const first = sessions.items[0];
    if (first) return <Navigate replace to={chat_path(first.id)} />;
  }
  return <ChatView session_id={session_id ?? null} allow_overview overview={<TodayOverviewCard />} />;
}
