import { lazy } from "react";

// Every page is its own chunk so the first download holds only the frame.
const LegalDocumentPage = lazy(() => import("@/session/legal_document_page"));
const EmptyPage = lazy(() => import("./empty_page"));
const MediaPage = lazy(() => import("@/agent/media/media_page"));
const TaskCentrePage = lazy(() => import("@/planning/tasks/task_centre_page"));
const ChatPage = lazy(() => import("@/agent/chat/chat_page"));
const ApprovalsPage = lazy(() => import("@/agent/approvals/approvals_page"));
const ContentPage = lazy(() => import("@/content/content_page"));
const StrategyPage = lazy(() => import("@/planning/strategy/strategy_page"));
const DashboardPage = lazy(() => import("@/planning/dashboard/dashboard_page"));
const CatchPage = lazy(() => import("@/leads/catch/catch_page"));
const AttributionPage = lazy(() => import("@/leads/attribution/attribution_page"));
const CodesPage = lazy(() => import("@/leads/attribution/codes_page"));
const AccountPage = lazy(() => import("@/billing/account/account_page"));
const FinancePage = lazy(() => import("@/billing/finance/finance_page"));
const UsersPage = lazy(() => import("@/admin/users/users_page"));
const RolesPage = lazy(() => import("@/admin/users/roles_page"));
const PermissionsPage = lazy(() => import("@/admin/users/permissions_page"));
const GenerationPage = lazy(() => import("@/admin/generation/generation_page"));
const ColleaguesPage = lazy(() => import("@/admin/colleagues/colleagues_page"));
const ModelsPage = lazy(() => import("@/admin/models/models_page"));
const PricingPage = lazy(() => import("@/admin/pricing/pricing_page"));
const IndustryPacksPage = lazy(() => import("@/admin/industry/industry_packs_page"));
const EventDictionaryPage = lazy(() => import("@/admin/industry/event_dictionary_page"));
const CompliancePage = lazy(() => import("@/admin/compliance/compliance_page"));
const PublishPoliciesPage = lazy(() => import("@/admin/compliance/publish_policies_page"));
const PlatformsPage = lazy(() => import("@/admin/platforms/platforms_page"));
const AuditLogsPage = lazy(() => import("@/admin/audit/audit_logs_page"));
const LegalAdminPage = lazy(() => import("@/admin/legal/legal_admin_page"));

export type PageRoute = { path: string; element: React.ReactNode };
export type RedirectRoute = { path: string; to: string };

export const PAGE_ROUTES: readonly PageRoute[] = [
  { path: "/dashboard", element: <DashboardPage /> },
  { path: "/content", element: <ContentPage /> },
  { path: "/media", element: <MediaPage /> },
  { path: "/catch", element: <CatchPage /> },
  { path: "/attribution", element: <AttributionPage /> },
  { path: "/attribution/codes", element: <CodesPage /> },
  { path: "/strategy", element: <StrategyPage /> },
  { path: "/account/usage", element: <AccountPage /> },
  { path: "/account/recharge", element: <AccountPage /> },
  { path: "/account/bill", element: <AccountPage /> },
  { path: "/finance/income", element: <FinancePage /> },
  { path: "/finance/expense", element: <FinancePage /> },
  { path: "/finance/refund", element: <FinancePage /> },
  { path: "/accounts", element: <EmptyPage /> },
  { path: "/tasks", element: <TaskCentrePage /> },
  { path: "/approvals", element: <ApprovalsPage /> },
  { path: "/admin/users", element: <UsersPage /> },
  { path: "/admin/roles", element: <RolesPage /> },
  { path: "/admin/permissions", element: <PermissionsPage /> },
  { path: "/admin/generation", element: <GenerationPage /> },
  { path: "/admin/colleagues", element: <ColleaguesPage /> },
  { path: "/admin/models", element: <ModelsPage /> },
  { path: "/admin/pricing", element: <PricingPage /> },
  { path: "/admin/industry-packs", element: <IndustryPacksPage /> },
  { path: "/admin/event-dictionary", element: <EventDictionaryPage /> },
  { path: "/admin/compliance", element: <CompliancePage /> },
  { path: "/admin/publish-policies", element: <PublishPoliciesPage /> },
  { path: "/admin/platforms", element: <PlatformsPage /> },
  { path: "/admin/audit-logs", element: <AuditLogsPage /> },
  { path: "/admin/legal", element: <LegalAdminPage /> },
  { path: "/chat", element: <ChatPage /> },
  { path: "/chat/:session_id", element: <ChatPage /> },
  { path: "/legal/:code", element: <LegalDocumentPage /> },
];

/** Redirects replace the current history entry. */
export const REDIRECT_ROUTES: readonly RedirectRoute[] = [
  { path: "/account", to: "/account/usage" },
  { path: "/finance", to: "/finance/income" },
  { path: "/admin/prompts", to: "/admin/colleagues" },
  { path: "/admin/credentials", to: "/admin/platforms" },
];
