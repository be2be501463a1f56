/*
 * Keeps reports and events apart. The Notify methods record flags and per-node fractions under the
 * node's lock, and Poll later compares them with the values it last sent and sends what differs.
 * m_progress runs parallel to m_watchList by index, so a change of the list must be followed by
 * Restart, which the changed mark brings about at the next Update or Poll. SetWatchList also moves
 * the sensor's registration from the old url objects to the new ones.
 */
#include "engine/host/kvo_load_sensor.h"

#include "engine/behaviour/kvo_member_records.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/host/kvo_url_object.h"

using LS = CKvoLoadSensor;

KVO_FIELD_RECORD(LS, timeOut, TimeOut, eSFFloat, float)
constinit CKvoClassMember LS::m_fieldwatchList = KvoFieldMember(
    "watchList", eMFNode, &KvoGetterOf<static_cast<void (LS::*)(LS::NodeArray**)>(&LS::GetWatchList)>,
    &KvoSetterOf<&LS::SetWatchList>);
// set_watchList uses the same setter as the field, so either route moves the registrations and
// sends watchList_changed.
constinit CKvoClassMember LS::m_methodset_watchList =
    KvoMethodMember("set_watchList", eMFNode, &KvoSetterOf<&LS::SetWatchList>);
KVO_EVENT_OUT_RECORD(LS, timeOut_changed, eSFFloat, m_timeOutChanged)
KVO_EVENT_OUT_RECORD(LS, watchList_changed, eMFNode, m_watchListChanged)
KVO_EVENT_OUT_RECORD(LS, isLoaded, eSFBool, m_isLoaded)
KVO_EVENT_OUT_RECORD(LS, loadTime, eSFTime, m_loadTime)
KVO_EVENT_OUT_RECORD(LS, progress, eSFFloat, m_progressOut)

KVO_NODE_CLASS_RECORD(CKvoLoadSensor, CKvoSensor,
    &CKvoSensor::m_fieldenabled,
    &LS::m_fieldtimeOut,
    &LS::m_fieldwatchList,
    &CKvoSensor::m_methodset_enabled,
    &LS::m_methodset_timeOut,
    &LS::m_methodset_watchList,
    &CKvoSensor::m_callbackenabled_changed,
    &LS::m_callbacktimeOut_changed,
    &LS::m_callbackwatchList_changed,
    &CKvoSensor::m_callbackisActive,
    &LS::m_callbackisLoaded,
    &LS::m_callbackloadTime,
    &LS::m_callbackprogress)

CKvoLoadSensor::CKvoLoadSensor() : CKvoSensor(true), m_watchList(new NodeArray) {}

CKvoLoadSensor::~CKvoLoadSensor()
{
    // The url objects do not hold the sensor: it leaves them before it goes
    // (and before the nodes it holds may go).
    Watch(m_watchList, false);
    // m_watchList is never null here: the constructor creates an array and SetWatchList puts an
    // empty one in place of null.
    m_watchList->UnRef();
}

CKvoUrlObject* CKvoLoadSensor::GetUrlObject(CKvoNode* node)
{
    // The interface is asked of the implementation node, not of the node as listed; a null entry
    // in the list gives a null answer.
    CKvoNode* impl = node ? node->GetImplementation() : nullptr;
    void* out = nullptr;
    if (!impl || !impl->GetInterface(kKvoUrlObjectInterface, &out))
        return nullptr;
    return static_cast<CKvoUrlObject*>(out);
}

void CKvoLoadSensor::Watch(NodeArray* nodes, bool on)
{
    if (!nodes)
        return;
    for (CKvoNode* node : *nodes)
        if (CKvoUrlObject* url = GetUrlObject(node)) {
            if (on)
                url->AddLoadSensor(this);
            else
                url->RemoveLoadSensor(this);
        }
}

int CKvoLoadSensor::FindWatchIndex(CKvoUrlObject* url)
{
    // GetUrlObject also gives null for a node without a url object, so a null url would otherwise
    // match the first such node.
    if (!url)
        return -1;
    for (std::size_t i = 0; i < m_watchList->size(); ++i)
        if (GetUrlObject((*m_watchList)[i]) == url)
            return static_cast<int>(i);
    return -1;
}

void CKvoLoadSensor::SetIsActive(bool value)
{
    m_isActive.CallCallbacks(&value);
}

void CKvoLoadSensor::SetIsLoaded(bool value)
{
    m_isLoaded.CallCallbacks(&value);
    if (!value)
        return;
    // loadTime follows isLoaded TRUE. Without a world it is not sent; with a world but no clock it
    // is 0.0.
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    CKvoTime* clock = app ? app->GetClock() : nullptr;
    if (!world)
        return;
    double now = clock ? clock->GetCurrentTime() : 0.0;
    m_loadTime.CallCallbacks(&now);
}

void CKvoLoadSensor::SetProgress(float value)
{
    m_progressOut.CallCallbacks(&value);
}

void CKvoLoadSensor::Reset()
{
    SetIsActive(false);
    SetIsLoaded(false);
    m_started = false;
    m_loaded = false;
}

void CKvoLoadSensor::NotifyLoadStarted(CKvoUrlObject*)
{
    // Only the flag is set here; the isActive event waits for Poll, so its listeners do not run on
    // the reporting thread.
    Lock();
    m_started = true;
    Unlock();
}

void CKvoLoadSensor::NotifyLoadFailed(CKvoUrlObject*)
{
    Lock();
    m_failed = true;
    Unlock();
}

void CKvoLoadSensor::NotifyLoadAborted(CKvoUrlObject*)
{
    Lock();
    m_aborted = true;
    Unlock();
}

void CKvoLoadSensor::NotifyLoaded(CKvoUrlObject* url)
{
    NotifyProgress(url, 1.0f);
}

void CKvoLoadSensor::NotifyProgress(CKvoUrlObject* url, float fraction)
{
    Lock();
    const int i = FindWatchIndex(url);
    // Between SetWatchList and the next Restart m_progress still has its old length. When a list
    // of two grows to three, a report for index 2 is dropped here, and Restart finds a finished
    // load through HasLoaded.
    if (i >= 0 && static_cast<std::size_t>(i) < m_progress.size())
        m_progress[static_cast<std::size_t>(i)] = fraction;
    Unlock();
}

void CKvoLoadSensor::SetTimeOut(float value)
{
    m_timeOut = value;
    SetChanged();
    m_timeOutChanged.CallCallbacks(&value);
}

void CKvoLoadSensor::SetWatchList(NodeArray* nodes)
{
    // The new array gets its reference before the old one is released, so passing the array
    // already held does not free it. A fresh array needs no Ref: it comes with the reference that
    // UnRef later drops.
    if (!nodes)
        nodes = new NodeArray;
    else
        nodes->Ref();
    // The url objects are told outside the node's lock: they call into it
    // under their own.
    Watch(m_watchList, false);
    // The pointer and the changed mark are set under one lock, so Poll cannot meet the new list
    // without the mark.
    Lock();
    NodeArray* old = m_watchList;
    m_watchList = nodes;
    SetChanged();
    Unlock();
    old->UnRef();
    Watch(m_watchList, true);
    m_watchListChanged.CallCallbacks(&m_watchList);
}

void CKvoLoadSensor::Realize()
{
    CKvoSensor::Realize();
    SetChanged();
}

void CKvoLoadSensor::Restart()
{
    const std::size_t n = m_watchList->size();
    m_marks.assign(n, 0);
    m_progress.assign(n, 0.0f);
    // A node that finished loading before the watch began (local files load
    // at once) counts as loaded: it would never report again.
    for (std::size_t i = 0; i < n; ++i)
        if (CKvoUrlObject* url = GetUrlObject((*m_watchList)[i]))
            if (url->HasLoaded())
                m_progress[i] = 1.0f;
    // The sent values go back together with the state, so the restart itself sends no event; the
    // next one comes when something differs from these values.
    m_started = m_loaded = m_failed = m_aborted = false;
    m_sentStarted = m_sentLoaded = false;
    m_sentProgress = 0.0f;
    ClearChanged();
}

void CKvoLoadSensor::Update()
{
    Lock();
    if (IsChanged())
        Restart();
    Unlock();
}

void CKvoLoadSensor::Poll()
{
    Lock();
    try {
        // Done before anything is measured, so that the fractions fit the list even when Update
        // has not run since the change.
        if (IsChanged())
            Restart();
        if (m_loaded) {
            Unlock();
            return;
        }
        if (m_failed || m_aborted) {
            // Once per failure: the outputs go FALSE and the watch goes on.
            Reset();
            m_failed = m_aborted = false;
            // Reset has just sent FALSE for both outputs and cleared their flags; the sent values
            // must follow, or the tests below would send again. The fractions in m_progress are
            // kept.
            m_sentStarted = m_sentLoaded = false;
        }
        if (!m_watchList->empty()) {
            if (m_started != m_sentStarted) {
                SetIsActive(m_started);
                m_sentStarted = m_started;
            }
            if (m_progress.size() == m_watchList->size()) {
                float sum = 0.0f;
                for (float p : m_progress)
                    sum += p;
                // The list is not empty and the sizes are equal, so the divisor is at least 1.
                // Fractions 1, 1 and 0.25 give 2.25 / 3 = 0.75, which is sent as progress and
                // leaves m_loaded false.
                const float average = sum / static_cast<float>(m_progress.size());
                if (average != m_sentProgress) {
                    SetProgress(average);
                    m_sentProgress = average;
                }
                if (average >= 0.999f)
                    m_loaded = true;
                if (m_loaded != m_sentLoaded) {
                    SetIsLoaded(m_loaded);
                    m_sentLoaded = m_loaded;
                }
            }
        }
    } catch (...) {
        // No destructor releases this lock, so an exception out of a listener has to pass through
        // here or the node would stay locked.
        Unlock();
        throw;
    }
    Unlock();
}
