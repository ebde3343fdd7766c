"""Bodies of the service's answers: data envelopes, faults and connection answers."""

import datetime
import json
import time

from .render import FINANCE_NS, XML_PROLOG, xml_attr, xml_text

PLATFORM_NS = "http://platform.intuit.com/api/v1"

# The data service reports its times in US Pacific time.
_PACIFIC = datetime.timezone(datetime.timedelta(hours=-7))


# The data answers' `time`: the sandbox's clock, which the tests can move (set by the server).
clock = time.time


def service_time(now=None):
    t = datetime.datetime.fromtimestamp(now if now is not None else clock(), _PACIFIC)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d-07:00" % (t.microsecond // 1000)


def server_time_utc(now=None):
    t = datetime.datetime.fromtimestamp(now if now is not None else time.time(), datetime.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%07dZ" % (t.microsecond * 10)


def intuit_xml(inner):
    """The envelope; `inner` is indented one level, as the service's pages are."""
    return (XML_PROLOG + '<IntuitResponse xmlns="%s" time="%s">\n' % (FINANCE_NS, service_time())
            + inner + "\n</IntuitResponse>")


def intuit_json(member, inner_json):
    return '{"%s":%s,"time":"%s"}' % (member, inner_json, service_time())


def query_page_xml(entity, fragments, start, with_start=True):
    if not fragments:
        return intuit_xml("  <QueryResponse/>")
    attrs = ' startPosition="%d"' % start if with_start else ""
    attrs += ' maxResults="%d"' % len(fragments)
    return intuit_xml("  <QueryResponse%s>\n" % attrs + "\n".join(fragments) + "\n  </QueryResponse>")


def query_page_json(entity, fragments, start, with_start=True):
    if not fragments:
        return intuit_json("QueryResponse", "{}")
    tail = ',"startPosition":%d' % start if with_start else ""
    tail += ',"maxResults":%d' % len(fragments)
    return intuit_json("QueryResponse", '{"%s":[' % entity + ",".join(fragments) + "]" + tail + "}")


def count_xml(n):
    return intuit_xml('  <QueryResponse totalCount="%d"/>' % n)


def count_json(n):
    return intuit_json("QueryResponse", '{"totalCount":%d}' % n)


# --- faults -------------------------------------------------------------------

class Fault:
    """A service fault: HTTP status, fault type, error code, message and detail."""

    def __init__(self, status, ftype, code, message, detail):
        self.status = status
        self.type = ftype
        self.code = str(code)
        self.message = message
        self.detail = detail

    def xml(self):
        return intuit_xml('  <Fault type="%s">\n    <Error code="%s">\n      <Message>%s</Message>\n'
                          "      <Detail>%s</Detail>\n    </Error>\n  </Fault>" % (xml_attr(self.type), xml_attr(self.code),
                                                xml_text(self.message), xml_text(self.detail)))

    def json(self):
        if self.type == "AUTHENTICATION":
            # The authentication layer writes its own, lower-case form.
            return json.dumps({
                "warnings": None, "intuitObject": None,
                "fault": {"error": [{"message": self.message, "detail": self.detail,
                                     "code": self.code, "element": None}],
                          "type": self.type},
                "report": None, "queryResponse": None, "batchItemResponse": [],
                "attachableResponse": [], "syncErrorResponse": None, "requestId": None,
                "time": int(time.time() * 1000), "status": None, "cdcresponse": []},
                ensure_ascii=False, separators=(",", ":"))
        return ('{"Fault":{"Error":[{"Message":%s,"Detail":%s,"code":%s}],"type":%s},"time":"%s"}'
                % (json.dumps(self.message, ensure_ascii=False), json.dumps(self.detail, ensure_ascii=False),
                   json.dumps(self.code), json.dumps(self.type), service_time()))


def auth_fault(detail):
    return Fault(401, "AUTHENTICATION", "3200",
                 "message=ApplicationAuthenticationFailed; errorCode=003200; statusCode=401", detail)


def bearer_fault(detail):
    """The OAuth 2.0 gateway's refusal of an access token."""
    return Fault(401, "AUTHENTICATION", "3200",
                 "message=AuthenticationFailed; errorCode=003200; statusCode=401", detail)


def realm_fault(realm):
    return Fault(403, "AUTHENTICATION", "3100",
                 "message=ApplicationAuthorizationFailed; errorCode=003100; statusCode=403",
                 "SubscriptionValidationException: ApplicationAuthorizationFailed: "
                 "Subscription is not valid for this realm: %s" % realm)


def throttle_fault():
    return Fault(429, "SERVICE", "3001", "message=ThrottleExceeded; errorCode=003001; statusCode=429",
                 "The request limit was reached.  Try again later")


def parser_fault(detail):
    return Fault(400, "ValidationFault", "4000", "Error parsing query", "QueryParserError: " + detail)


def validation_fault(detail):
    return Fault(400, "ValidationFault", "4001", "Invalid query", "QueryValidationError: " + detail)


def system_fault(detail="System Failure Error: An unexpected error occurred while accessing or saving "
                        "your data. Please wait a few minutes and try again. If the problem persists, "
                        "contact customer support."):
    return Fault(500, "SystemFault", "10000",
                 "An application error has occurred while processing your request", detail)


def not_found_fault(path):
    return Fault(404, "ValidationFault", "4000", "Unsupported Operation",
                 "Operation %s is not supported." % path)


def method_fault(method):
    return Fault(405, "ValidationFault", "4000", "Unsupported Operation",
                 "Request method %s is not supported." % method)


_KNOWN = {
    "10000": None,
    "3001": None,
    "3200": None,
    "3100": None,
    "4000": (400, "ValidationFault", "Error parsing query"),
    "4001": (400, "ValidationFault", "Invalid query"),
    "5010": (400, "ValidationFault", "Stale Object Error"),
    "6000": (400, "ValidationFault", "A business validation error has occurred while processing your request"),
    "6240": (400, "ValidationFault", "Duplicate Name Exists Error"),
    "610": (400, "ValidationFault", "Object Not Found"),
    "2010": (400, "ValidationFault", "Request has invalid or unsupported property"),
    "3003": (403, "AUTHORIZATION", "message=ApplicationAuthorizationFailed; errorCode=003003; statusCode=403"),
}


def injected_fault(code):
    code = str(code or "10000")
    if code == "10000":
        return system_fault()
    if code == "3001":
        return throttle_fault()
    if code == "3200":
        return auth_fault("Token rejected")
    if code == "3100":
        return realm_fault("?")
    status, ftype, message = _KNOWN.get(code) or (500, "SystemFault", "An application error has occurred "
                                                                       "while processing your request")
    return Fault(status, ftype, code, message, "Injected fault %s from the sandbox's control interface." % code)


# --- connection-management answers --------------------------------------------

_PLATFORM_HEAD = ('<?xml version="1.0"?>\n<%s xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                  'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns="' + PLATFORM_NS + '">\n')


def reconnect_xml(code, message="", token=None, secret=None):
    body = _PLATFORM_HEAD % "ReconnectResponse"
    body += "  <ErrorMessage>%s</ErrorMessage>\n" % xml_text(message) if message else "  <ErrorMessage/>\n"
    body += "  <ErrorCode>%d</ErrorCode>\n" % code
    body += "  <ServerTime>%s</ServerTime>\n" % server_time_utc()
    if token is not None:
        body += "  <OAuthToken>%s</OAuthToken>\n" % xml_text(token)
        body += "  <OAuthTokenSecret>%s</OAuthTokenSecret>\n" % xml_text(secret)
    return body + "</ReconnectResponse>"


def platform_xml(code, message=""):
    body = _PLATFORM_HEAD % "PlatformResponse"
    if message:
        body += "  <ErrorMessage>%s</ErrorMessage>\n" % xml_text(message)
    body += "  <ErrorCode>%d</ErrorCode>\n" % code
    body += "  <ServerTime>%s</ServerTime>\n" % server_time_utc()
    return body + "</PlatformResponse>"
