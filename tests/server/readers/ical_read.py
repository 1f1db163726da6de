#!/usr/bin/python3
"""Reads an iCalendar file with Python's icalendar and prints what a calendar program would
take from it, as JSON: the calendar's name and every event's fields."""
import datetime
import json
import sys

import icalendar

cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())


def day(prop):
    value = prop.dt
    # A date-time here would be a timed event; the test wants whole days only.
    return {'date': value.isoformat(), 'allDay': isinstance(value, datetime.date) and not isinstance(value, datetime.datetime)}


events = []
for e in cal.walk('VEVENT'):
    events.append({
        'uid': str(e['UID']),
        'summary': str(e['SUMMARY']),
        'description': str(e['DESCRIPTION']) if 'DESCRIPTION' in e else None,
        'categories': [str(c) for c in e['CATEGORIES'].cats] if 'CATEGORIES' in e else [],
        'start': day(e['DTSTART']),
        'end': day(e['DTEND']),
        'startValue': e['DTSTART'].params.get('VALUE'),
        'sequence': int(e['SEQUENCE']),
        'lastModified': e['LAST-MODIFIED'].dt.isoformat(),
        'stamp': e['DTSTAMP'].dt.isoformat(),
        'alarms': [str(a['TRIGGER'].to_ical(), 'ascii') for a in e.walk('VALARM')],
    })
print(json.dumps({'version': str(cal['VERSION']), 'name': str(cal.get('X-WR-CALNAME', '')), 'events': events}))
