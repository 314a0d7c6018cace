"""The HTTP server of the bench's corpora: a thread a connection, and a
listen queue long enough for every connection a run opens at once. Set after
construction, request_queue_size comes too late: listen() has taken the
default of 5, and the connections past it wait a second for their SYN to be
sent again."""
from http.server import ThreadingHTTPServer


class PageServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256
